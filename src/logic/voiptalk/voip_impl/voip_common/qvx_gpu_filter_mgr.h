// The camera's filter mode for the GPU path (switched off in the program):
// one of four filters, cycled by switchFilter and kept across restarts in
// "GPUFilter/filter_mode.cache" in the user's documents folder, which holds
// the filter's class name and nothing else.
//
//   QvxGPUFilterMgr* modes = QvxGPUFilterMgr::sharedInstance();
//   modes->switchFilter();                     // next mode, saved
//   std::unique_ptr<QvxGPUFilter> filter = modes->createCurrModeFilter();
//
// Threading: not locked; use it from one thread.

#ifndef LOGIC_VOIPTALK_VOIP_IMPL_VOIP_COMMON_QVX_GPU_FILTER_MGR_H_
#define LOGIC_VOIPTALK_VOIP_IMPL_VOIP_COMMON_QVX_GPU_FILTER_MGR_H_

#include <QString>
#include <QStringList>

#include <memory>

namespace imeeting {

class QvxGPUFilter;

// Folders of the user's files.
class YbqFileDefine {
 public:
  // The first documents folder; empty when there is none.
  static QString docPath();
  // docPath with "GPUFilter" appended; empty without a documents folder.
  static QString pathOfGPUFilter();
};

// The face-beauty level (0 to 100) as the bilateral filter's distance
// normalisation factor: 0 smooths least (12), 100 most (2); levels outside
// are taken as the nearest end.
float BeautyLevelToNormalizationFactor(int level);

class QvxGPUFilterMgr {
 public:
  // A mode file larger than this is not a filter name.
  static constexpr int kMaxModeFileBytes = 256;

  // The manager of the user's documents folder, made on first use.
  static QvxGPUFilterMgr* sharedInstance();

  // A manager whose mode file lives in |filter_folder| (the shared one's is
  // YbqFileDefine::pathOfGPUFilter()); loads the mode.
  explicit QvxGPUFilterMgr(const QString& filter_folder);
  QvxGPUFilterMgr(const QvxGPUFilterMgr&) = delete;
  QvxGPUFilterMgr& operator=(const QvxGPUFilterMgr&) = delete;

  // Fills the list of the four modes.
  void initConfig();
  // Reads the mode file; a missing, unreadable, oversized file or a name
  // not in the list selects the pass-through mode.
  void loadFilterMode();
  // Writes the mode's name, atomically; a failure leaves the file as it was.
  void saveFilterMode();
  QString filterModefilePath() const;

  // A new filter of the current mode with its setting; null for a name that
  // names no filter.
  std::unique_ptr<QvxGPUFilter> createCurrModeFilter() const;

  // The next mode in the list, wrapping; the pass-through mode when the
  // current one is not in it. Saved.
  void switchFilter();
  // That mode; null or a name not in the list selects pass-through. Saved.
  void switchFilter(const QString* name);

  // The fixed text telling that the filter switch is off in this build.
  QString getCurrFilterName() const;

  const QString& currFilterClassName() const { return mCurrFilterClassName; }
  void setCurrFilterClassName(const QString& name) { mCurrFilterClassName = name; }
  const QStringList& filterClassInfoArray() const { return mFilterClassInfoArray; }

 private:
  QString DefaultName() const;
  bool IsKnown(const QString& name) const { return mFilterClassInfoArray.contains(name); }

  const QString filter_folder_;
  QString mCurrFilterClassName;
  QStringList mFilterClassInfoArray;
};

}  // namespace imeeting

#endif  // LOGIC_VOIPTALK_VOIP_IMPL_VOIP_COMMON_QVX_GPU_FILTER_MGR_H_
