// ObserverList<T>: a list of observers that may change while it is walked.
//
//   class Service {
//    public:
//     void AddObserver(Observer* o) { observers_.AddObserver(o); }
//     void RemoveObserver(Observer* o) { observers_.RemoveObserver(o); }
//     void Fire() {
//       for (auto& observer : observers_)
//         observer.OnEvent();
//     }
//    private:
//     base::ObserverList<Observer> observers_;
//   };
//
// Changes during a walk:
// - An observer removed during a walk is not called afterwards in that walk
//   (nor in any walk nested in it). Its slot is emptied, and the list is
//   compacted when the outermost walk ends.
// - An observer added during a walk is called later in the same walk with
//   NOTIFY_ALL (the default); with NOTIFY_EXISTING_ONLY a walk reaches only
//   the observers that were there when it began.
// - Destroying the list during a walk is allowed: the walk ends at once.
// An observer is held at most once; adding it again is ignored. The list
// never owns its observers, which must remove themselves before they die.
//
// Not thread-safe: use it on one thread (ObserverListThreadSafe posts to
// each observer's thread).

#ifndef BASE_OBSERVER_LIST_H_
#define BASE_OBSERVER_LIST_H_

#include <stddef.h>

#include <algorithm>
#include <limits>
#include <vector>

#include "base/logging.h"
#include "base/macros.h"
#include "base/memory/weak_ptr.h"

namespace base {

template <class ObserverType>
class ObserverListBase
    : public SupportsWeakPtr<ObserverListBase<ObserverType>> {
 public:
  enum NotificationType {
    NOTIFY_ALL,
    NOTIFY_EXISTING_ONLY,
  };

  // A walk over the list. While any Iter is alive, removals only empty
  // slots.
  template <class ContainerType>
  class Iter {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = ObserverType;
    using difference_type = ptrdiff_t;
    using pointer = ObserverType*;
    using reference = ObserverType&;

    // The end of any walk.
    Iter() : index_(0), max_index_(0) {}

    explicit Iter(ContainerType* list)
        : list_(const_cast<ObserverListBase*>(list)->AsWeakPtr()),
          index_(0),
          max_index_(list->type_ == NOTIFY_ALL
                         ? std::numeric_limits<size_t>::max()
                         : list->observers_.size()) {
      EnsureValidIndex();
      DCHECK(list_);
      ++list_->notify_depth_;
    }

    Iter(const Iter& other)
        : list_(other.list_),
          index_(other.index_),
          max_index_(other.max_index_) {
      if (list_)
        ++list_->notify_depth_;
    }

    Iter& operator=(Iter other) {
      using std::swap;
      swap(list_, other.list_);
      swap(index_, other.index_);
      swap(max_index_, other.max_index_);
      return *this;
    }

    ~Iter() {
      if (list_ && --list_->notify_depth_ == 0)
        list_->Compact();
    }

    bool operator==(const Iter& other) const {
      if (is_end() && other.is_end())
        return true;
      return list_.get() == other.list_.get() && index_ == other.index_;
    }
    bool operator!=(const Iter& other) const { return !operator==(other); }

    Iter& operator++() {
      if (list_) {
        ++index_;
        EnsureValidIndex();
      }
      return *this;
    }

    ObserverType* operator->() const {
      ObserverType* current = GetCurrent();
      DCHECK(current);
      return current;
    }
    ObserverType& operator*() const {
      ObserverType* current = GetCurrent();
      DCHECK(current);
      return *current;
    }

   private:
    friend class ObserverListBase;

    bool is_end() const { return !list_ || index_ == clamped_max_index(); }

    size_t clamped_max_index() const {
      return std::min(max_index_, list_->observers_.size());
    }

    ObserverType* GetCurrent() const {
      if (!list_)
        return nullptr;
      return index_ < clamped_max_index() ? list_->observers_[index_]
                                          : nullptr;
    }

    // Skips emptied slots.
    void EnsureValidIndex() {
      if (!list_)
        return;
      size_t max_index = clamped_max_index();
      while (index_ < max_index && !list_->observers_[index_])
        ++index_;
    }

    WeakPtr<ObserverListBase<ObserverType>> list_;
    size_t index_;
    // NOTIFY_EXISTING_ONLY stops at the size the walk started with.
    size_t max_index_;
  };

  using Iterator = Iter<ObserverListBase<ObserverType>>;
  using iterator = Iter<ObserverListBase<ObserverType>>;
  using const_iterator = Iter<const ObserverListBase<ObserverType>>;

  ObserverListBase() : type_(NOTIFY_ALL) {}
  explicit ObserverListBase(NotificationType type) : type_(type) {}

  iterator begin() {
    // An empty list needs no walk, and so no compaction bookkeeping.
    if (observers_.empty())
      return iterator();
    return iterator(this);
  }
  iterator end() { return iterator(); }
  const_iterator begin() const {
    if (observers_.empty())
      return const_iterator();
    return const_iterator(this);
  }
  const_iterator end() const { return const_iterator(); }

  // Adds |obs| once; adding an observer already present changes nothing.
  void AddObserver(ObserverType* obs) {
    DCHECK(obs);
    if (std::find(observers_.begin(), observers_.end(), obs) !=
        observers_.end())
      return;
    observers_.push_back(obs);
  }

  // Removes |obs|; an observer not in the list is ignored.
  void RemoveObserver(ObserverType* obs) {
    auto it = std::find(observers_.begin(), observers_.end(), obs);
    if (it == observers_.end())
      return;
    if (notify_depth_)
      *it = nullptr;
    else
      observers_.erase(it);
  }

  bool HasObserver(const ObserverType* observer) const {
    for (ObserverType* o : observers_) {
      if (o == observer)
        return true;
    }
    return false;
  }

  void Clear() {
    if (notify_depth_) {
      for (auto& o : observers_)
        o = nullptr;
    } else {
      observers_.clear();
    }
  }

  // False only when the list certainly has no observer (slots emptied
  // during a walk still count until compaction).
  bool might_have_observers() const { return !observers_.empty(); }

 protected:
  size_t size() const { return observers_.size(); }

  void Compact() {
    observers_.erase(
        std::remove(observers_.begin(), observers_.end(), nullptr),
        observers_.end());
  }

 private:
  mutable std::vector<ObserverType*> observers_;
  mutable int notify_depth_ = 0;
  NotificationType type_;

  template <class ContainerType>
  friend class Iter;

  DISALLOW_COPY_AND_ASSIGN(ObserverListBase);
};

// With |check_empty| true, destroying a list that still has observers is a
// fatal error, which catches observers that outlive their subject.
template <class ObserverType, bool check_empty = false>
class ObserverList : public ObserverListBase<ObserverType> {
 public:
  using NotificationType =
      typename ObserverListBase<ObserverType>::NotificationType;

  ObserverList() = default;
  explicit ObserverList(NotificationType type)
      : ObserverListBase<ObserverType>(type) {}

  ~ObserverList() {
    if (check_empty) {
      ObserverListBase<ObserverType>::Compact();
      CHECK(!ObserverListBase<ObserverType>::might_have_observers())
          << "observers left in a list that is being destroyed";
    }
  }
};

}  // namespace base

#endif  // BASE_OBSERVER_LIST_H_
