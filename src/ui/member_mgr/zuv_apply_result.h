// zuv::apply: the apply kind of a request to speak, and what the host sees
// of the server's answer to an agreement or rejection; shared by the
// approval menu and the rows of the request list.
//
//   int kind = zuv::apply::applyKind(request.get());   // 2 both, 1 camera, 0 mic, -1 none
//   zuv::apply::handleApplyResult(row, true, request->apply_vid(), resp);
//
// Threading: the Qt main thread only.

#ifndef UI_MEMBER_MGR_ZUV_APPLY_RESULT_H_
#define UI_MEMBER_MGR_ZUV_APPLY_RESULT_H_

#include <stdint.h>

class QWidget;

namespace meeting {
namespace cgi {
namespace pb {
class PVControlApplyMsg;
class PVControlResp;
}  // namespace pb
}  // namespace cgi
}  // namespace meeting

namespace zuv {
namespace apply {

// Control types and result types the answers use.
constexpr uint32_t kControlOpenCamera = 3;
constexpr uint32_t kAdminRejectApply = 13;
constexpr uint32_t kAdminAgreeApply = 14;
constexpr uint32_t kResultLimited = 0;
constexpr uint32_t kResultSucc = 1;
// The statistics key of the answers.
constexpr int kStatisticsKey = 79505634;

// 2 microphone and camera, 1 camera, 0 microphone; -1 for null.
int applyKind(const meeting::cgi::pb::PVControlApplyMsg* request);

// By the reply's result type: the speaker limit asks to disable a member
// (camera requests) or explains it; success shows "Agreed" or "Rejected"
// and drops the applicant's request, which refreshes bubble and list.
void handleApplyResult(QWidget* parent, bool agree, uint64_t applicantVid,
                       const meeting::cgi::pb::PVControlResp& resp);

}  // namespace apply
}  // namespace zuv

#endif  // UI_MEMBER_MGR_ZUV_APPLY_RESULT_H_
