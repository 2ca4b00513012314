// Whether a picture of a meeting window shows another member's shared
// screen with the sharer's mini share-screen window on it: the check of the
// two-program test, kept apart so that its tolerance is tested on fixed
// pictures (test/data) rather than tuned per run.

#ifndef UI_MAIN_TEST_SHARE_SCREEN_PICTURE_H_
#define UI_MAIN_TEST_SHARE_SCREEN_PICTURE_H_

class QImage;

namespace share_picture_test {

bool ShowsMiniShareScreen(const QImage& picture);

}  // namespace share_picture_test

#endif  // UI_MAIN_TEST_SHARE_SCREEN_PICTURE_H_
