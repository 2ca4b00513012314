// The runtime's delegate: the program's hooks into LumoraRuntime's
// start-up and shutdown. This program's delegate sets the log files up at
// start-up and does nothing at the other hooks; subclasses (tests) may
// change any of them.
//
//   LumoraMainDelegate delegate;
//   std::unique_ptr<LumoraRuntime> runtime(LumoraRuntime::Create());
//   runtime->SetProcessType(0);
//   runtime->Initialize(&delegate);
//
// All hooks run on the main thread.

#ifndef COMMON_RUNTIME_LUMORA_MAIN_DELEGATE_H_
#define COMMON_RUNTIME_LUMORA_MAIN_DELEGATE_H_

class LumoraMainDelegate {
 public:
  LumoraMainDelegate() = default;
  virtual ~LumoraMainDelegate() = default;
  LumoraMainDelegate(const LumoraMainDelegate&) = delete;
  LumoraMainDelegate& operator=(const LumoraMainDelegate&) = delete;

  // First in Initialize(): true (with |exit_code| set) stops the start-up.
  virtual bool ShouldExitEarly(int* exit_code);
  // Sets the log files up: the day's file, appended to.
  virtual void OnStartup();
  // After the start-up line is logged, before the threads exist.
  virtual void OnPreMainLoop();
  // After the client threads started.
  virtual void OnThreadsCreated();
  // In Shutdown(), after the client threads stopped.
  virtual void OnShutdown();
  // Before OnStartup(): whether the day's log file carries the "_encrypt"
  // mark in its name.
  virtual void SetLogEncrypt(bool encrypt_naming);
};

#endif  // COMMON_RUNTIME_LUMORA_MAIN_DELEGATE_H_
