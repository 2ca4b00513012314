// zuv::ProcLifeDelegate: how the meeting side tells the application that
// the process should end. The meeting joiner calls it when the main client
// logs the account out; the meeting window calls it on a confirmed close.
//
//   class ZuvApplication : public QApplication, public zuv::ProcLifeDelegate {
//     void OnCloseWindow() override { QuitProcess(true); }
//     void OnPCLogout() override { QuitProcess(true); }
//   };
//
// Threading: called on client thread 0 only.

#ifndef MAIN_PROC_LIFE_DELEGATE_H_
#define MAIN_PROC_LIFE_DELEGATE_H_

namespace zuv {

class ProcLifeDelegate {
 public:
  virtual void OnCloseWindow() = 0;
  virtual void OnPCLogout() = 0;

 protected:
  virtual ~ProcLifeDelegate() = default;
};

}  // namespace zuv

#endif  // MAIN_PROC_LIFE_DELEGATE_H_
