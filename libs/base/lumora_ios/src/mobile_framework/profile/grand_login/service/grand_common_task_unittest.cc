#include "profile/grand_login/service/grand_common_task.h"

#include <memory>

#include "base/bind.h"
#include "base/message_loop/message_loop.h"
#include "base/run_loop.h"
#include "base/threading/platform_thread.h"
#include "base/threading/thread.h"
#include "contact/proto/contact.pb.h"
#include "gtest/gtest.h"

namespace grand_common_task_unittest {
namespace {

using GidInfoTask = GrandCommonTask<CPlx_Jvk::GetGidInfoReq, CPlx_Jvk::GetGidInfoRsp>;

struct Answer {
  int calls = 0;
  base::PlatformThreadId thread = 0;
  LoginError error;
  uint32_t hcv_uin = 0;
};

void Record(Answer* answer, const LoginError& error, CPlx_Jvk::GetGidInfoRsp* reply) {
  ++answer->calls;
  answer->thread = base::PlatformThread::CurrentId();
  answer->error = error;
  answer->hcv_uin = reply->hcv_uin();
}

scoped_refptr<GidInfoTask> NewTask() {
  return new GidInfoTask("GetGidInfo", "GetGidInfo", 3010,
                         std::unique_ptr<CPlx_Jvk::GetGidInfoReq>(new CPlx_Jvk::GetGidInfoReq()),
                         std::unique_ptr<CPlx_Jvk::GetGidInfoRsp>(new CPlx_Jvk::GetGidInfoRsp()));
}

// The task finishes on another thread, which drops it at once; the answer
// still runs on the builder's thread, with a reply of its own.
TEST(GrandCommonTaskTest, AnswersOnTheBuildersThreadWithACopyOfTheReply) {
  base::MessageLoop loop;
  base::Thread io("grand_task_io");
  ASSERT_TRUE(io.Start());
  Answer answer;
  scoped_refptr<GidInfoTask> task = NewTask();
  task->typed_response()->set_hcv_uin(42);
  task->set_completion(base::Bind(&Record, &answer));
  io.task_runner()->PostTask(FROM_HERE, base::Bind(
                                            [](scoped_refptr<GidInfoTask> task) {
                                              task->DoCallback(true);
                                              task->typed_response()->set_hcv_uin(7);
                                            },
                                            base::Passed(std::move(task))));
  io.Stop();
  EXPECT_EQ(0, answer.calls) << "posted to the builder's thread";
  base::RunLoop().RunUntilIdle();
  ASSERT_EQ(1, answer.calls);
  EXPECT_EQ(base::PlatformThread::CurrentId(), answer.thread);
  EXPECT_EQ(42u, answer.hcv_uin) << "the copy made when the task answered";
  EXPECT_EQ(0, answer.error.pec);
}

TEST(GrandCommonTaskTest, WithoutACompletionNothingIsPosted) {
  base::MessageLoop loop;
  scoped_refptr<GidInfoTask> task = NewTask();
  task->DoCallback(true);
  task = nullptr;
  EXPECT_TRUE(loop.IsIdleForTesting());
}

}  // namespace
}  // namespace grand_common_task_unittest
