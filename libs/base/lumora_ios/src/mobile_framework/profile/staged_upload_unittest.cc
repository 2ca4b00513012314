#include "profile/staged_upload.h"

#include <string>
#include <vector>

#include "base/bind.h"
#include "base/files/scoped_temp_dir.h"
#include "gtest/gtest.h"
#include "network/typed_key_value_storage.h"

namespace staged_upload_unittest {
namespace {

using lumora::StagedUpload;

CPlx_Jvk::GlobalItem StopPush(uint32_t cmd, bool value) {
  CPlx_Jvk::GlobalItem item;
  item.set_cmd(cmd);
  item.MutableExtension(CPlx_Jvk::CMD_BOOL_STOP_APP_PUSH)->set_value(value);
  return item;
}

void Record(std::vector<std::string>* log, const std::string& name, bool success) {
  log->push_back(name + (success ? ":ok" : ":failed"));
}

class StagedUploadTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.CreateUniqueTempDir());
    storage_.reset(new TypedKeyValueStorage(dir_.GetPath().Append("settings.json")));
    upload_.reset(new StagedUpload(storage_.get()));
  }

  // Changes a key the way the settings stores do: backup, write, stage.
  void Change(uint32_t cmd, bool value, const std::string& text) {
    const TypedStorageKey<std::string> key(std::to_string(cmd));
    upload_->StageBackup(key.name(), storage_->GetValue(key));
    storage_->SetValue(key, text);
    upload_->StageItem(StopPush(cmd, value));
  }

  std::string Text(uint32_t cmd) {
    return storage_->GetValue(TypedStorageKey<std::string>(std::to_string(cmd)));
  }

  StagedUpload::DoneCallback Done(const std::string& name) {
    return base::Bind(&Record, &log_, name);
  }

  void Answer(const StagedUpload::Finished& finished, bool success) {
    for (const StagedUpload::DoneCallback& done : finished.answered)
      done.Run(success);
  }

  base::ScopedTempDir dir_;
  std::unique_ptr<TypedKeyValueStorage> storage_;
  std::unique_ptr<StagedUpload> upload_;
  std::vector<std::string> log_;
};

TEST_F(StagedUploadTest, RequestCarriesTheLatestItemOfEachCommandNewestFirst) {
  Change(1002, true, "a1");
  Change(1005, true, "b1");
  Change(1002, false, "a2");
  ASSERT_TRUE(upload_->Start(StagedUpload::DoneCallback()));
  const std::vector<CPlx_Jvk::GlobalItem> items = upload_->RequestItems();
  ASSERT_EQ(2u, items.size());
  EXPECT_EQ(1002u, items[0].cmd());
  EXPECT_FALSE(items[0].GetExtension(CPlx_Jvk::CMD_BOOL_STOP_APP_PUSH).value());
  EXPECT_EQ(1005u, items[1].cmd());
}

TEST_F(StagedUploadTest, ACallDuringAFlightHearsTheFollowUpThatCarriesWhatWasStaged) {
  Change(1002, true, "a1");
  ASSERT_TRUE(upload_->Start(Done("first")));
  EXPECT_TRUE(upload_->in_flight());
  Change(1005, true, "b1");
  EXPECT_FALSE(upload_->Start(Done("second")));

  StagedUpload::Finished finished = upload_->Finish(true);
  ASSERT_TRUE(finished.follow_up);
  EXPECT_TRUE(upload_->in_flight());
  Answer(finished, true);
  EXPECT_EQ(std::vector<std::string>({"first:ok"}), log_);
  const std::vector<CPlx_Jvk::GlobalItem> items = upload_->RequestItems();
  ASSERT_EQ(1u, items.size());
  EXPECT_EQ(1005u, items[0].cmd());

  // The follow-up is refused: only its own change is undone.
  finished = upload_->Finish(false);
  EXPECT_FALSE(finished.follow_up);
  EXPECT_FALSE(upload_->in_flight());
  Answer(finished, false);
  EXPECT_EQ(std::vector<std::string>({"first:ok", "second:failed"}), log_);
  EXPECT_EQ("a1", Text(1002));
  EXPECT_EQ("", Text(1005));
  EXPECT_EQ(0u, upload_->backup_count());
}

TEST_F(StagedUploadTest, ACallDuringAFlightWithNothingStagedHearsTheFlight) {
  Change(1002, true, "a1");
  ASSERT_TRUE(upload_->Start(Done("first")));
  EXPECT_FALSE(upload_->Start(Done("second")));
  const StagedUpload::Finished finished = upload_->Finish(true);
  EXPECT_FALSE(finished.follow_up);
  EXPECT_FALSE(upload_->in_flight());
  Answer(finished, true);
  EXPECT_EQ(std::vector<std::string>({"first:ok", "second:ok"}), log_);
  EXPECT_EQ(0u, upload_->backup_count());
}

TEST_F(StagedUploadTest, ARefusalUndoesTheFlightAndWhatWasStagedMeanwhileToTheOldestText) {
  storage_->SetValue(TypedStorageKey<std::string>("1002"), "before");
  Change(1002, true, "a1");
  Change(1002, false, "a2");
  ASSERT_TRUE(upload_->Start(Done("first")));
  Change(1002, true, "a3");
  Change(1005, true, "b1");
  EXPECT_FALSE(upload_->Start(Done("second")));
  EXPECT_EQ(4u, upload_->backup_count());

  const StagedUpload::Finished finished = upload_->Finish(false);
  EXPECT_FALSE(finished.follow_up);
  Answer(finished, false);
  EXPECT_EQ(std::vector<std::string>({"first:failed", "second:failed"}), log_);
  EXPECT_EQ("before", Text(1002));
  EXPECT_EQ("", Text(1005));
  EXPECT_EQ(0u, upload_->backup_count());
  // What was staged meanwhile never goes out.
  ASSERT_TRUE(upload_->Start(StagedUpload::DoneCallback()));
  EXPECT_TRUE(upload_->RequestItems().empty());
}

}  // namespace
}  // namespace staged_upload_unittest
