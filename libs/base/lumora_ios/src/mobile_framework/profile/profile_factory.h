// ProfileFactory: makes account profiles in a new folder under Profiles,
// or in a temporary folder for the profile that stands in while no
// account is current.
//
//   std::unique_ptr<lumora::ProfileImpl> profile(ProfileFactory::CreateProfile(manager));
//   std::unique_ptr<lumora::ProfileImpl> temp(ProfileFactory::CreateTempProfile(manager));
//
// A new folder that cannot be made ends the process; a temporary folder
// that cannot be made falls back to a new folder under Profiles.
//
// Stateless; called where the profile manager runs (client thread 0).

#ifndef PROFILE_PROFILE_FACTORY_H_
#define PROFILE_PROFILE_FACTORY_H_

namespace lumora {
class ProfileContext;
class ProfileImpl;
}  // namespace lumora

namespace ProfileFactory {

// A profile over a new folder of Profiles, without records.
lumora::ProfileImpl* CreateProfile(lumora::ProfileContext* context);
// A profile over a new "temp_profile_*" folder of the temporary folder.
lumora::ProfileImpl* CreateTempProfile(lumora::ProfileContext* context);

}  // namespace ProfileFactory

#endif  // PROFILE_PROFILE_FACTORY_H_
