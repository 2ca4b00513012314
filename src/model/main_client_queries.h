// What only the main client knows, asked over IPC for the meeting windows:
// a user's small avatar picture, the user's profile card (with fresher
// avatar paths for the meeting member afterwards) and whether the document
// product is enabled.
//
//   zuv::GetUserSmallAvatarPathByIPC(vid, [tile](const std::string& path) {
//     tile->setAvatar(path);   // may run before the call returns (cache)
//   });
//   zuv::ShowUserProfileAndRefreshUser(tile, vid, QCursor::pos());
//   zuv::GetPlennoEnabled([menu](bool enabled) { menu->showDocuments(enabled); });
//
// Callbacks run once, on the UI thread; a null one is never called. A reply
// without its data gives the defaults: an empty path (not kept), true for
// the document product, no refresh of the member.
//
// Threading: client thread 0 (the Qt main thread) only.

#ifndef MODEL_MAIN_CLIENT_QUERIES_H_
#define MODEL_MAIN_CLIENT_QUERIES_H_

#include <stdint.h>

#include <functional>
#include <string>

#include <QPoint>

class QWidget;

namespace zuv {

using SmallAvatarCallback = std::function<void(const std::string& path)>;
using PlennoEnabledCallback = std::function<void(bool enabled)>;

// Answers at once from the process-wide cache when it holds the vid; only
// non-empty paths are kept, the first one for good.
void GetUserSmallAvatarPathByIPC(uint64_t vid, const SmallAvatarCallback& callback);
void ShowUserProfileAndRefreshUser(QWidget* widget, uint64_t vid, const QPoint& position);
void GetPlennoEnabled(const PlennoEnabledCallback& callback);

}  // namespace zuv

#endif  // MODEL_MAIN_CLIENT_QUERIES_H_
