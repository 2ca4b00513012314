// LumoraRuntime brings the client framework up inside the process: the
// at-exit manager, the statistics recorder, the main thread's notification
// service, logging (through the delegate), the main loop and the client
// threads.
//
//   // On the Qt main thread, before app.exec():
//   static LumoraMainDelegate delegate;
//   static LumoraRuntime* runtime = LumoraRuntime::Create();
//   runtime->SetProcessType(0);
//   runtime->Initialize(&delegate);   // logs "Lumora AppLaunch", starts threads 1 to 9
//   runtime->Run();                   // attaches thread 0's loop to Qt; returns at once
//   lumora::Application::GetInstance()->Init();
//
// The program keeps the runtime until the process ends; Shutdown() (also
// run by the destructor of an initialised runtime) stops what Initialize()
// started, in reverse order. Everything runs on the main thread.

#ifndef COMMON_RUNTIME_LUMORA_RUNTIME_H_
#define COMMON_RUNTIME_LUMORA_RUNTIME_H_

class LumoraMainDelegate;

class LumoraRuntime {
 public:
  // A new runtime, not initialised.
  static LumoraRuntime* Create();

  virtual ~LumoraRuntime() = default;

  // Returns the delegate's exit code when it asks to exit early, else -1:
  // the start-up went on.
  virtual int Initialize(LumoraMainDelegate* delegate) = 0;
  // Attaches the main thread's loop to Qt's event loop; returns 0 at once.
  virtual int Run() = 0;
  virtual void Shutdown() = 0;
  // Before Initialize(): 2 asks for the "_encrypt" log-file naming.
  virtual void SetProcessType(int type) = 0;
};

#endif  // COMMON_RUNTIME_LUMORA_RUNTIME_H_
