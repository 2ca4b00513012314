// Notification types agreed between senders and observers of the bus.
// Type 0 is the all-types key: an observer registered for it receives every
// type. The names below are the types that cross areas; other areas use
// their own numbers, which must not collide with these.

#ifndef COMMON_NOTIFICATION_NOTIFICATION_TYPES_H_
#define COMMON_NOTIFICATION_NOTIFICATION_TYPES_H_

enum NotificationType {
  NOTIFICATION_ALL = 0,
  // A conversation message pushed by the server (push service).
  NOTIFICATION_PUSH_CONVERSATION_MESSAGE = 3,
  // The main client or the server logged the account out.
  NOTIFICATION_PUSH_RECEIVE_PC_LOGOUT = 7,
  // The profile's "setting.json" was written (profile settings, profile).
  NOTIFICATION_PROFILE_SETTING_CHANGED = 15,
  // The profile's login ticket became invalid (multi-corporation session).
  NOTIFICATION_PROFILE_IO_DATA_TGTINVALID = 17,
  // Details: the text "logined" (profile data, usable keys stored).
  NOTIFICATION_PROFILE_LOGINED = 18,
  // Details: the vid as decimal text.
  NOTIFICATION_PROFILE_LOGIN_SUCCESS = 19,
  // Details: reachable flag and network type (network monitor).
  NOTIFICATION_NETWORK_CHANGED = 23,
  // The corporation configuration was fetched (profile settings).
  NOTIFICATION_CORP_CONFIG_UPDATED = 24,
  // A forced upgrade, or a suggested one whose prompt is due.
  NOTIFICATION_NEW_VERSION_AVAILABLE = 32,
  // App command: the corporation was dismissed (the login service logs out).
  NOTIFICATION_CORP_DISMISSED = 33,
  // Details: the fetched allconfig::systemconfig message (setting side).
  NOTIFICATION_SYSTEM_CONFIG_UPDATED = 34,
  // App commands: the administrator forbade, resp. deleted, the user.
  NOTIFICATION_ADMIN_FORBID_USER = 36,
  NOTIFICATION_ADMIN_DELETE_USER = 37,
  // App command: the self-help settings changed.
  NOTIFICATION_SELF_HELP_CHANGED = 43,
  // Details: the vid (uint64_t); source: the profile (end of its unload).
  NOTIFICATION_PROFILE_UNLOADED = 45,
  // Details: the vid (uint64_t) whose keys lost their secrets.
  NOTIFICATION_PROFILE_LOGIN_KEYS_CLEARED = 46,
  // Details: the vid (uint64_t); source: the profile (end of its load).
  NOTIFICATION_PROFILE_LOADED = 47,
  // App command: the corporation's name changed.
  NOTIFICATION_CORP_NAME_MODIFIED = 58,
  // Corporation configuration changes, one type per watched field.
  NOTIFICATION_WORKBENCH_TAB_CHANGED = 60,
  // App command: an application comment arrived.
  NOTIFICATION_APP_COMMENT_CHANGED = 65,
  // Details: the stored CPlx_Jvk::CorpConfig.
  NOTIFICATION_PROFILE_CORP_CONFIG_SAVED = 67,
  // App command: a virtual invitation arrived.
  NOTIFICATION_VIRTUAL_INVITE = 68,
  // The account's set of hidden applications changed (profile settings).
  NOTIFICATION_HIDDEN_APPS_CHANGED = 74,
  NOTIFICATION_CUSTOM_HOME_PAGE_CHANGED = 77,
  // App command: the holiday click count changed.
  NOTIFICATION_HOLIDAY_CLICK_COUNT_CHANGED = 78,
  NOTIFICATION_CORP_BBS_CHANGED = 79,
  // Details: the stored CPlx_Jvk::UserInfo.
  NOTIFICATION_PROFILE_USER_INFO_SAVED = 88,
  // A grand login completed and its keys are stored (grand profile).
  NOTIFICATION_GRAND_LOGIN_COMPLETED = 99,
  // Every successful system configuration fetch.
  NOTIFICATION_SYSTEM_CONFIG_FETCHED = 103,
  NOTIFICATION_ADMIN_IDENTITY_CHANGED = 116,
  // Details: the pushed notify message of changed scheduled meetings.
  NOTIFICATION_MEETING_INFO_CHANGE = 121,
  // No details; source: the profile (start of its unload).
  NOTIFICATION_PROFILE_WILL_UNLOAD = 122,
  // A ticket login obtained the grand account's gid (grand profile).
  NOTIFICATION_GRAND_TICKET_LOGIN_COMPLETED = 133,
  NOTIFICATION_CUSTOMER_SERVICE_SWITCH_CHANGED = 134,
  // The main client refreshed an avatar.
  NOTIFICATION_USERINFO_UPDATED = 501,
  // The main client invoked a command.
  NOTIFICATION_MAIN_CLIENT_INVOKE = 502,
  NOTIFICATION_VOIP_ACCOUNTINFO_CHANGED = 1001,
  NOTIFICATION_VOIP_NEW_MSG = 1002,
};

#endif  // COMMON_NOTIFICATION_NOTIFICATION_TYPES_H_
