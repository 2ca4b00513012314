#include "profile/profile_manager.h"

namespace lumora {

ProfileManagerImpl::ProfileManagerImpl() = default;

ProfileManagerImpl::~ProfileManagerImpl() = default;

void ProfileManagerImpl::Unload(bool /*notify*/) {}

void ProfileManagerImpl::Clear() {}

}  // namespace lumora
