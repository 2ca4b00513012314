#include "profile/profile_manager_impl.h"

#include <sys/stat.h>

#include <algorithm>
#include <utility>

#include "base/files/file_enumerator.h"
#include "base/files/file_util.h"
#include "base/logging.h"
#include "common/utility/message_base64.h"
#include "profile/grand_login/grand_login.pb.h"
#include "login/login_util.h"
#include "profile/grand_login/grand_session.h"
#include "profile/profile_factory.h"
#include "profile/profile_impl.h"
#include "profile/profile_util.h"

namespace lumora {

namespace {

constexpr char kSettingsFileName[] = "setting.json";
constexpr char kIoDataFileName[] = "io_data.json";

ProfileImpl* AsImpl(const ProfileHandle& profile) {
  return static_cast<ProfileImpl*>(profile.get());
}

bool IsMarked(Profile* profile) {
  return profile->GetState() == Profile::kMarkedForDeletion;
}

bool IsAccountState(Profile* profile) {
  const int state = profile->GetState();
  return state == Profile::kLoggedIn || state == Profile::kValidWithoutKeys;
}

// A real directory, not a link to one.
bool IsPlainDirectory(const base::FilePath& path) {
  struct stat info;
  return lstat(path.value().c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// When the folder's records were last written; 0 when unknown.
int64_t IoDataWriteTime(const base::FilePath& profile_dir) {
  struct stat info;
  if (stat(profile_dir.Append(kIoDataFileName).value().c_str(), &info) != 0)
    return 0;
  return static_cast<int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
}

}  // namespace

const TypedStorageKey<std::string> ProfileManagerImpl::kCurrentProfileKey("CurrentProfile", "");
const TypedStorageKey<std::string> ProfileManagerImpl::kVid0CorpsKey("Vid0Corps", "");

ProfileManagerImpl::ProfileManagerImpl() {
  CHECK(ProfileUtil::GetProfilesDir(&profiles_dir_)) << "获取Profiles目录失败";
  if (!base::DirectoryExists(profiles_dir_)) {
    const bool made = base::CreateDirectory(profiles_dir_);
    LOG(WARNING) << "create Profiles directory " << (made ? "success" : "failed") << ", "
                 << profiles_dir_.value();
  }
  settings_.reset(new TypedKeyValueStorage(profiles_dir_.Append(kSettingsFileName)));
  grand_profile_.reset(new GrandProfile(profiles_dir_, this));
  ScanProfiles();
  FindCurrentProfile();
}

ProfileManagerImpl::~ProfileManagerImpl() {
  for (const ProfileHandle& profile : profiles_)
    profile->RemoveObserver(this);
  grand_profile_.reset();
  settings_.reset();
}

std::string ProfileManagerImpl::current_profile_name() const {
  return settings_->GetValue(kCurrentProfileKey);
}

bool ProfileManagerImpl::PreferOver(ProfileImpl* candidate, ProfileImpl* existing) {
  const bool candidate_keys = LoginUtil::IsLoginKeysValid(candidate->GetLoginKeys());
  const bool existing_keys = LoginUtil::IsLoginKeysValid(existing->GetLoginKeys());
  if (candidate_keys != existing_keys)
    return candidate_keys;
  return IoDataWriteTime(candidate->GetPath()) > IoDataWriteTime(existing->GetPath());
}

void ProfileManagerImpl::ScanProfiles() {
  const std::string current_name = settings_->GetValue(kCurrentProfileKey);
  base::FileEnumerator folders(profiles_dir_, false, base::FileEnumerator::DIRECTORIES |
                                                         base::FileEnumerator::SHOW_SYM_LINKS);
  for (base::FilePath path = folders.Next(); !path.empty(); path = folders.Next()) {
    if (!IsPlainDirectory(path))
      continue;
    ProfileHandle found(new ProfileImpl(path, this, nullptr));
    if (found->GetState() == Profile::kNotValid) {
      LOG(WARNING) << "ignore invalid profile at " << path.value();
      continue;
    }
    ProfileHandle existing = GetProfileByVid(found->GetVid());
    if (!existing) {
      AddProfile(found);
      continue;
    }
    LOG(WARNING) << "has dirty data! clean start!";
    const bool found_current = path.BaseName().value() == current_name;
    const bool existing_current = existing->GetPath().BaseName().value() == current_name;
    const bool found_marked = IsMarked(found.get());
    const bool existing_marked = IsMarked(existing.get());
    bool keep_found = found_current || (!found_marked && existing_marked);
    // Neither folder is current and both are marked alike: keep the one
    // an account can use, not whichever the folder listing gave second.
    if (!found_current && !existing_current && found_marked == existing_marked)
      keep_found = PreferOver(AsImpl(found), AsImpl(existing));
    const bool drop_existing = !existing_current && (existing_marked || !found_marked);
    if (!keep_found) {
      found.reset();
      base::DeleteFile(path, true);
      LOG(WARNING) << "delete dirty profile at " << path.value();
    } else if (drop_existing) {
      const base::FilePath existing_path = existing->GetPath();
      RemoveProfile(existing);
      existing.reset();
      base::DeleteFile(existing_path, true);
      LOG(WARNING) << "delete dirty profile at " << existing_path.value();
      AddProfile(found);
    } else {
      AddProfile(found);
    }
  }
}

void ProfileManagerImpl::FindCurrentProfile() {
  const std::string current_name = settings_->GetValue(kCurrentProfileKey);
  ProfileHandle selected;
  for (const ProfileHandle& profile : profiles_) {
    if (profile->GetPath().BaseName().value() == current_name &&
        profile->GetState() == Profile::kLoggedIn) {
      selected = profile;
      LOG(WARNING) << "find current profile: " << profile->GetVid();
    }
  }
  if (!selected) {
    LOG(WARNING) << "have no current profile, create and change to!";
    selected = CreateTempProfile();
  }
  ChangeCurrentProfile(selected);
}

void ProfileManagerImpl::AddProfile(const ProfileHandle& profile) {
  profiles_.push_back(profile);
  profile->AddObserver(this);
}

void ProfileManagerImpl::RemoveProfile(const ProfileHandle& profile) {
  profiles_.remove(profile);
  if (current_ == profile)
    ChangeCurrentProfile(ProfileHandle());
  profile->RemoveObserver(this);
}

ProfileHandle ProfileManagerImpl::CreateTempProfile() {
  return ProfileHandle(ProfileFactory::CreateTempProfile(this));
}

ProfileHandle ProfileManagerImpl::CreateProfile() {
  ProfileHandle profile(ProfileFactory::CreateProfile(this));
  AddProfile(profile);
  return profile;
}

Profile* ProfileManagerImpl::GetCurrentProfile() {
  return current_.get();
}

const std::list<ProfileHandle>& ProfileManagerImpl::GetProfiles() {
  return profiles_;
}

ProfileHandle ProfileManagerImpl::ChangeCurrentProfile(ProfileHandle next) {
  if (next)
    LOG(WARNING) << "nativeChangeCurrentProfile ChangeCurrentProfile begin " << next->GetVid();
  else
    LOG(ERROR) << "nativeChangeCurrentProfile Change to nil! begin";
  ProfileHandle previous = current_;
  if (previous != next) {
    uint64_t previous_vid = 0;
    if (previous) {
      LOG(WARNING) << "nativeChangeCurrentProfile UnLoad begin ";
      previous->Unload();
      LOG(WARNING) << "nativeChangeCurrentProfile UnLoad end ";
      if (previous->GetState() != Profile::kMarkedForDeletion)
        previous_vid = previous->GetVid();
    }
    current_ = next;
    if (next) {
      LOG(WARNING) << "nativeChangeCurrentProfile Load Profile begin " << next->GetUserAlias()
                   << ", vid " << next->GetVid();
      next->Load(previous_vid);
      LOG(WARNING) << "nativeChangeCurrentProfile Load Profile end " << next->GetUserAlias()
                   << ", vid " << next->GetVid() << ", at " << next->GetPath().value();
      LOG(WARNING) << "nativeChangeCurrentProfile Load Profile SetCurrentProfilePath "
                   << next->GetVid();
      settings_->SetValue(kCurrentProfileKey, next->GetPath().BaseName().value());
    } else {
      LOG(WARNING) << "nativeChangeCurrentProfile Load Profile SetCurrentProfilePath null";
      settings_->SetValue(kCurrentProfileKey, std::string());
    }
    settings_->CommitPendingWrite();
  }
  if (next)
    LOG(WARNING) << "nativeChangeCurrentProfile ChangeCurrentProfile end " << next->GetVid();
  else
    LOG(ERROR) << "nativeChangeCurrentProfile Change to nil! end";
  UnloadPreLoaded();
  return previous;
}

ProfileHandle ProfileManagerImpl::ChangeCurrentProfileByVid(uint64_t vid) {
  return ChangeCurrentProfile(GetProfileByVid(vid));
}

void ProfileManagerImpl::UnloadCurrentProfile() {
  if (!current_)
    return;
  current_->Unload();
  current_.reset();
}

void ProfileManagerImpl::ClearProfiles() {
  for (const ProfileHandle& profile : profiles_)
    profile->RemoveObserver(this);
  profiles_.clear();
}

base::FilePath ProfileManagerImpl::GetProfilesDir() {
  return profiles_dir_;
}

GrandProfile* ProfileManagerImpl::GetGrandProfile() {
  return grand_profile_.get();
}

ProfileHandle ProfileManagerImpl::GetProfileByVid(uint64_t vid) {
  for (const ProfileHandle& profile : profiles_) {
    if (profile->GetVid() == vid)
      return profile;
  }
  return ProfileHandle();
}

void ProfileManagerImpl::PreloadProfiles(const std::vector<uint64_t>& vids) {
  std::string listed;
  for (uint64_t vid : vids)
    listed += std::to_string(vid) + ",";
  LOG(WARNING) << "preload profiles begin: " << listed;
  for (uint64_t vid : vids) {
    if (ProfileHandle profile = GetProfileByVid(vid))
      profile->Preload();
  }
  LOG(WARNING) << "preload profiles end.";
}

void ProfileManagerImpl::UnloadPreLoaded() {
  LOG(WARNING) << "UnloadPreLoaded begin";
  const std::list<ProfileHandle> copy = profiles_;
  for (const ProfileHandle& profile : copy) {
    if (profile != current_)
      profile->UnloadPreloaded();
  }
  LOG(WARNING) << "UnloadPreLoaded end";
}

GrandSession* ProfileManagerImpl::GetGrandSession() {
  return grand_profile_ ? grand_profile_->GetGrandSession().get() : nullptr;
}

void ProfileManagerImpl::Reserved() {}

void ProfileManagerImpl::OnSessionInvalid(Profile* profile) {
  if (profile)
    LOG(WARNING) << "session invalid: " << profile->GetVid();
  else
    LOG(WARNING) << "session invalid!";
}

void ProfileManagerImpl::OnVidChanged(Profile* /*profile*/) {}

void ProfileManagerImpl::OnGidChanged() {
  LOG(WARNING) << "gid changed, reset all data";
  for (const ProfileHandle& profile : profiles_) {
    if (IsAccountState(profile.get()))
      AsImpl(profile)->MarkDelete(true);
  }
  settings_->SetValue(kVid0CorpsKey, std::string());
  settings_->CommitPendingWrite();
}

void ProfileManagerImpl::SetCorpList(const std::vector<CPlx_Jvk::CorpBriefInfo>& corps) {
  for (const ProfileHandle& profile : profiles_) {
    const bool listed = std::any_of(corps.begin(), corps.end(), [&](const CPlx_Jvk::CorpBriefInfo& c) {
      return c.vid() == profile->GetVid();
    });
    if (!listed && !IsMarked(profile.get()))
      AsImpl(profile)->MarkDelete(true);
  }

  CPlx_Jvk::CorpInfoList vid0_corps;
  for (const CPlx_Jvk::CorpBriefInfo& corp : corps) {
    if (corp.vid() == 0) {
      *vid0_corps.add_corps() = corp;
      continue;
    }
    ProfileData::CorpData pair;
    pair.first.set_vid(corp.vid());
    pair.second = corp;
    ProfileHandle found = GetProfileByVid(corp.vid());
    if (found) {
      LOG(WARNING) << "更新Profile corpdata " << corp.vid();
      AsImpl(found)->data()->UpdateCorpData(pair);
      if (IsMarked(found.get()))
        AsImpl(found)->MarkDelete(false);
      if (!current_) {
        LOG(ERROR) << "SaveCorpList Old Proile, No current profile!";
        ChangeCurrentProfile(found);
      }
      continue;
    }
    LOG(WARNING) << "OnGetCorpList, new corp " << corp.ShortDebugString();
    base::FilePath profile_path;
    CHECK(ProfileUtil::NewProfilePath(&profile_path)) << "ProfileUtil::NewProfilePath(&profile_path)";
    ProfileHandle made(new ProfileImpl(profile_path, this, &pair));
    AddProfile(made);
    AsImpl(made)->MarkValid();
    if (!current_) {
      LOG(ERROR) << "SaveCorpList New Proile, No current profile!";
      ChangeCurrentProfile(made);
    }
  }
  settings_->SetValue(kVid0CorpsKey, SerializeMessageToBase64(vid0_corps));
  settings_->CommitPendingWrite();
}

void ProfileManagerImpl::OnCreateCorp(uint64_t /*corp_id*/) {
  LOG(ERROR) << "Not implemented reached in "
             << "virtual void lumora::ProfileManagerImpl::OnCreateCorp(uint64_t)";
}

std::vector<CPlx_Jvk::CorpBriefInfo> ProfileManagerImpl::GetCorpList() {
  std::vector<CPlx_Jvk::CorpBriefInfo> list;
  for (const ProfileHandle& profile : profiles_) {
    if (IsAccountState(profile.get()))
      list.push_back(profile->GetCorpBriefInfo());
  }
  const std::string stored = settings_->GetValue(kVid0CorpsKey);
  if (!stored.empty()) {
    const auto vid0_corps = DeserializeMessageFromBase64<CPlx_Jvk::CorpInfoList>(stored);
    list.insert(list.end(), vid0_corps.corps().begin(), vid0_corps.corps().end());
  }
  return list;
}

}  // namespace lumora
