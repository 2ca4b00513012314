// The resource collection as the program reads it: what it holds and in
// which form, the pictures' pixel sizes, sounds, the animation and the two
// translation catalogues.

#include <QDirIterator>
#include <QFile>
#include <QImageReader>
#include <QLibraryInfo>
#include <QLabel>
#include <QMovie>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QResource>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTranslator>
#include <QtEndian>

#include "gtest/gtest.h"
#include "ui/test/ui_test_util.h"

namespace {

// Walks the whole resource tree recursively and keeps what the program itself added, so the total
// that HoldsTheWholeListing expects doesn't depend on what the Qt libraries bring along. The
// filter goes by path prefix: ":/qt/etc/qt.conf" is the program's own and stays, since it doesn't
// begin with ":/qt-project.org".
QStringList OurEntries() {
  QStringList entries;
  QDirIterator it(":/", QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    // Qt's own resources live under ":/qt-project.org", ":/qgradient" and
    // ":/qpdf".
    if (!path.startsWith(":/qt-project.org") && !path.startsWith(":/qgradient/") &&
        !path.startsWith(":/qpdf/"))
      entries.append(path);
  }
  return entries;
}

// One row of the size table: files of a single folder that share a pixel size. A folder with
// pictures of several sizes takes several rows.
struct SizedGroup {
  const char* folder;
  QStringList names;
  QSize size;
};

// The rows name 142 files in all, the number PicturesHaveTheirPixelSizes expects at its end, so a
// picture added or removed here changes that number and the 161 entries of the listing too. "@2x"
// files are listed at their real pixels, 80 x 80 beside the plain 40 x 40.
const SizedGroup kSizes[] = {
    {"icons/toolbar",
     {"btn_icon_audio.svg", "btn_icon_audio_off.svg", "btn_icon_camera.svg",
      "btn_icon_camera_off.svg", "btn_icon_share_screen.svg", "btn_icon_share_docs.svg",
      "btn_icon_invite.svg", "btn_icon_member.svg", "btn_icon_more.svg", "btn_icon_exit.svg"},
     QSize(34, 34)},
    {"icons/toolbar", {"btn_icon_triangle.svg", "btn_icon_triangle_pressed.svg"}, QSize(16, 19)},
    {"icons/toolbar", {"btn_icon_stop_share_docs.svg"}, QSize(16, 15)},
    {"icons/common",
     {"icon_close_normal.svg", "icon_max_normal.svg", "icon_mini_normal.svg",
      "icon_return_normal.svg", "voip_top_btn_stickies_normal.svg",
      "voip_top_btn_stickies_pressed.svg", "voip_top_btn_zoomout_normal.svg",
      "voip_top_btn_zoomin_normal.svg"},
     QSize(32, 24)},
    {"icons/common",
     {"icon_checkbox_off_normal.svg", "icon_checkbox_off_hover.svg",
      "icon_checkbox_off_pressed.svg", "icon_checkbox_on_normal.svg",
      "icon_checkbox_on_hover.svg", "icon_checkbox_on_pressed.svg",
      "checkbox_unchecked_black.svg", "check.svg", "icon_checkbox_off_disabled.svg",
      "icon_checkbox_on_disabled.svg"},
     QSize(16, 16)},
    {"icons/common", {"tips_info.svg"}, QSize(24, 24)},
    {"icons/common", {"doc.svg"}, QSize(26, 26)},
    {"icons/common", {"return.svg", "video_push.png", "voice_push.png"}, QSize(20, 20)},
    {"icons/common", {"slider_groove_blue.svg", "slider_groove_white.svg"}, QSize(130, 4)},
    {"icons/common", {"slider_handle.svg"}, QSize(10, 10)},
    {"icons/control",
     {"conference_waiting.gif", "camera.svg", "green_mic.svg", "member_close.svg",
      "member_show.svg"},
     QSize(16, 16)},
    {"icons/control", {"small_more.svg"}, QSize(20, 20)},
    {"icons/toast_widget", {"info.svg", "complete.svg", "error_info.svg", "loading.svg"},
     QSize(16, 16)},
    {"icons/mic/video",
     {"icon_off.svg", "icon_none.svg", "icon_low.svg", "icon_medium.svg", "icon_high.svg"},
     QSize(21, 21)},
    {"icons/mic/voice", {"icon_none.svg", "icon_low.svg", "icon_medium.svg", "icon_high.svg"},
     QSize(8, 12)},
    {"icons/file_custom_icon",
     {"icon_word.png", "icon_excel.png", "icon_ppt.png", "icon_pdf.png", "icon_txt.png",
      "icon_image.png", "icon_music.png", "icon_video.png", "icon_compress.png",
      "icon_email.png", "icon_flash.png", "icon_keynote.png", "icon_numbers.png",
      "icon_pages.png", "icon_photoshop.png", "icon_web.png", "icon_file_folder.png",
      "icon_default.png"},
     QSize(40, 40)},
    {"icons/file_custom_icon", {"icon_code.png"}, QSize(44, 44)},
    {"icons/file_custom_icon", {"icon_plenno.png", "icon_multi_file.png"}, QSize(30, 30)},
    {"icons/share_doc",
     {"icon_list_normal.svg", "icon_list_press.svg", "icon_mark_normal.svg",
      "icon_mark_press.svg", "icon_zoom_in_normal.svg", "icon_zoom_in_press.svg",
      "icon_zoom_in_disable.svg", "icon_zoom_out_normal.svg", "icon_zoom_out_press.svg",
      "icon_zoom_out_disable.svg"},
     QSize(22, 21)},
    {"icons/share_doc", {"icon_black.png"}, QSize(120, 170)},
    {"icons/invite",
     {"invite_add.svg", "invite_add_align_left.svg", "invite_copylink.svg",
      "invite_device.svg", "invite_sendtochat.svg"},
     QSize(16, 16)},
    {"icons/message_box", {"hand.svg"}, QSize(12, 16)},
    {"icons/message_box", {"inverted_triangle.svg"}, QSize(15, 5)},
    {"icons/message_box", {"right_arrow.svg"}, QSize(10, 10)},
    {"icons/mask_widget", {"transfer_mask.png"}, QSize(48, 8)},
    {"icons/mask_widget", {"mask.png"}, QSize(498, 498)},
    {"icons/share_screen", {"info.png"}, QSize(60, 60)},
    {"icons",
     {"more_menu_attach.svg", "more_menu_beauty.svg", "more_menu_camera.svg",
      "more_menu_edit.svg", "more_menu_micro.svg", "more_menu_transfer.svg",
      "more_video_settings.svg", "more_menu_pdf.svg", "more_menu_summary.svg"},
     QSize(16, 16)},
    {"icons", {"more_menu_mirror.svg"}, QSize(24, 24)},
    {"icons", {"menu_right_arrow.svg"}, QSize(10, 10)},
    {"icons",
     {"btn_icon_beauty1.svg", "btn_icon_beauty2.svg", "btn_icon_arrow.svg",
      "btn_icon_list.svg", "btn_icon_zoom_in.svg", "btn_icon_zoom_out.svg", "icon_audio.svg",
      "icon_more.svg"},
     QSize(20, 20)},
    {"icons", {"btn_maximize_share_screen.svg"}, QSize(13, 15)},
    {"icons", {"mask.png"}, QSize(40, 20)},
    {"icons", {"avatar_test.png"}, QSize(150, 150)},
    {"icons",
     {"sys_btn_close_normal.svg", "btn_stop_share_screen.svg", "sys_btn_max_normal.svg",
      "sys_btn_min_normal.svg", "sys_btn_pin_normal.svg", "sys_btn_recover_normal.svg",
      "sys_btn_stick_checked.svg", "sys_narrow_normal.svg"},
     QSize(22, 22)},
    {"icons", {"btn_click.svg", "btn_hover.svg", "btn_normal.svg"}, QSize(34, 34)},
    {"icons", {"btn_icon_audio_high.svg", "btn_icon_audio_low.svg", "btn_icon_audio_medium.svg"},
     QSize(11, 17)},
    {"icons/camera", {"capture_choose_normal.png", "capture_choose_hover.png"}, QSize(40, 40)},
    {"icons/camera", {"capture_choose_normal@2x.png", "capture_choose_hover@2x.png"},
     QSize(80, 80)},
    {"icons/camera", {"no_camera.png"}, QSize(120, 120)},
};

// Checks the total and the names of everything that isn't in kSizes. The pictures' names are
// covered by the size test, so between them the two tests account for each entry.
TEST(ResourceSetTest, HoldsTheWholeListing) {
  const QStringList entries = OurEntries();
  // The joined listing is printed on failure, which shows at once which file is extra or absent.
  EXPECT_EQ(entries.size(), 161) << entries.join("\n").toStdString();
  // These 19 paths and the 142 pictures of kSizes make up the 161 entries; a new file that is no
  // picture belongs here, with the total raised by one.
  const char* const others[] = {
      ":/styles/dark.qss", ":/styles/member_list.qss", ":/styles/mini_share_screen.qss",
      ":/styles/voip_screen_layout.qss", ":/styles/global.qss",
      ":/styles/screen_share_select.qss", ":/translations/zh_CN/zuv_zh.qm",
      ":/translations/zh_HK/zuv_zh.qm", ":/sound/closecall.wav",
      ":/sound/memberchange_enter.wav", ":/sound/msgRemSound.wav",
      ":/sound/other_is_in_system_call.wav", ":/sound/video_call.wav", ":/main.rc",
      ":/resource.h", ":/change_version.py", ":/icons/lumora.ico", ":/icons/lumora_msg.ico",
      ":/qt/etc/qt.conf"};
  for (const char* path : others)
    EXPECT_TRUE(entries.contains(path)) << path;
}

TEST(ResourceSetTest, PicturesHaveTheirPixelSizes) {
  // Counts the names visited, not the checks passed: a failed EXPECT lets the loop go on, so one
  // bad picture neither hides the others nor disturbs the final count.
  int checked = 0;
  for (const SizedGroup& group : kSizes) {
    for (const QString& name : group.names) {
      const QString path = QString(":/%1/%2").arg(group.folder, name);
      QImageReader reader(path);
      // The animation stands in the 16 x 16 row of its folder, but its frames are 40 x 40 pixels,
      // so its expected size is replaced here.
      const QSize expected =
          name == "conference_waiting.gif" ? QSize(40, 40) : group.size;
      // The size comes from the picture's header. The full read that follows is what shows that
      // the pixel data decodes as well; a file with a good header and a broken body would pass the
      // first check alone.
      EXPECT_EQ(reader.size(), expected) << path.toStdString();
      EXPECT_FALSE(reader.read().isNull()) << path.toStdString();
      ++checked;
    }
  }
  // Every picture of the set: 161 entries less sheets, catalogues, sounds
  // and the other platforms' files.
  EXPECT_EQ(checked, 142);
}

// Resource paths may be written with or without the slash after the colon, and both spellings have
// to reach the same data.
TEST(ResourceSetTest, BothPathFormsNameOneEntry) {
  const QImage long_form(":/icons/share_doc/icon_black.png");
  const QImage short_form(":icons/share_doc/icon_black.png");
  // Two null images compare equal, so without this the next check would also pass if neither path
  // existed.
  ASSERT_FALSE(long_form.isNull());
  EXPECT_EQ(long_form, short_form);
  QFile style(":styles/dark.qss");
  EXPECT_TRUE(style.open(QIODevice::ReadOnly));
  for (const char* path : {":icons/file_custom_icon/icon_word.png",
                           ":icons/common/icon_checkbox_on_normal.svg"})
    EXPECT_TRUE(QFile::exists(path)) << path;
}

// Compares the sheet built into the binary with the file in the source tree byte for byte. QFile
// unpacks a compressed entry by itself, while QResource tells how it is stored; a sheet stored
// uncompressed fails the test even if its text is right.
TEST(ResourceSetTest, CompressedSheetReadsBackWhole) {
  QResource resource(":/styles/dark.qss");
  ASSERT_TRUE(resource.isValid());
  EXPECT_EQ(resource.compressionAlgorithm(), QResource::ZlibCompression);
  QFile source(LUMORA_RESOURCE_SOURCE_DIR "/styles/dark.qss");
  ASSERT_TRUE(source.open(QIODevice::ReadOnly));
  const QByteArray expected = source.readAll();
  QFile entry(":/styles/dark.qss");
  ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
  EXPECT_EQ(entry.readAll(), expected);
  EXPECT_EQ(resource.uncompressedSize(), expected.size());
}

// The zeros double as the failure result of ReadWav: a file that can't be read or isn't a WAVE
// file has rate 0.
struct WavFormat {
  int channels = 0;
  int rate = 0;
  int bits = 0;
  double seconds = 0;
};

// Takes the format from fixed offsets instead of walking the chunks. That holds for the plain
// 44-byte header, where a 16-byte format chunk is followed directly by the data chunk.
WavFormat ReadWav(const QString& path) {
  QFile file(path);
  WavFormat f;
  if (!file.open(QIODevice::ReadOnly))
    return f;
  const QByteArray d = file.readAll();
  // Bytes 4 to 7 hold the RIFF size, so "WAVE" is looked for at 8. The length check also keeps the
  // reads below in bounds: the last one covers bytes 40 to 43.
  if (d.size() < 44 || !d.startsWith("RIFF") || d.mid(8, 4) != "WAVE")
    return f;
  const auto* u = reinterpret_cast<const uchar*>(d.constData());
  f.channels = qFromLittleEndian<quint16>(u + 22);
  f.rate = static_cast<int>(qFromLittleEndian<quint32>(u + 24));
  f.bits = qFromLittleEndian<quint16>(u + 34);
  const quint32 data_size = qFromLittleEndian<quint32>(u + 40);
  // Data bytes divided by bytes per second. For 8000 Hz, 2 channels and 16 bits that is 8000 * 2 *
  // 16 / 8 = 32000, so 32000 bytes of data last 1.0 second. The cast makes the final division a
  // floating-point one.
  f.seconds = data_size / double(f.rate * f.channels * f.bits / 8);
  return f;
}

TEST(ResourceSetTest, SoundsAreTheirPcmFormats) {
  const WavFormat close = ReadWav(":/sound/closecall.wav");
  EXPECT_EQ(close.channels, 2);
  EXPECT_EQ(close.bits, 16);
  EXPECT_EQ(close.rate, 8000);
  EXPECT_DOUBLE_EQ(close.seconds, 1.0);
  const WavFormat enter = ReadWav(":/sound/memberchange_enter.wav");
  EXPECT_EQ(enter.channels, 2);
  EXPECT_EQ(enter.bits, 16);
  EXPECT_EQ(enter.rate, 44100);
  // At 44100 Hz, stereo, 16 bits, a second takes 176400 bytes, so the tolerance allows about 176
  // bytes either way.
  EXPECT_NEAR(enter.seconds, 1.1, 0.001);
  // For these three only a readable header is asked for: ReadWav leaves the rate at 0 when it
  // rejects a file.
  for (const char* name : {"msgRemSound", "other_is_in_system_call", "video_call"})
    EXPECT_GT(ReadWav(QString(":/sound/%1.wav").arg(name)).rate, 0) << name;
}

// Sixty frames of 30 ms make one round last 1.8 seconds. The count is taken three ways: from the
// reader, by decoding frame after frame, and from QMovie.
TEST(ResourceSetTest, WaitingAnimationHasSixtyFramesOf30Ms) {
  QImageReader reader(":/icons/control/conference_waiting.gif");
  EXPECT_EQ(reader.imageCount(), 60);
  EXPECT_EQ(reader.loopCount(), -1);  // for ever
  QList<QImage> frames;
  // A null image ends the loop, after the last frame or at the first one that fails to decode; the
  // count below tells the two apart.
  for (QImage frame = reader.read(); !frame.isNull(); frame = reader.read()) {
    // The delay is asked for after the read, so it belongs to the frame just decoded. The frame is
    // appended later, which makes the printed number zero-based.
    EXPECT_EQ(reader.nextImageDelay(), 30) << "frame " << frames.size();
    EXPECT_EQ(frame.size(), QSize(40, 40));
    frames.append(frame);
  }
  // Has to stop the test here, because the next line indexes into the list.
  ASSERT_EQ(frames.size(), 60);
  // A quarter of the way round the picture must have changed; sixty copies of one frame would
  // satisfy the checks above.
  EXPECT_NE(frames[0], frames[15]);
  EXPECT_EQ(QMovie(":/icons/control/conference_waiting.gif").frameCount(), 60);
}

TEST(ResourceSetTest, PlatformIconsHoldFourSizes) {
  for (const char* path : {":/icons/lumora.ico", ":/icons/lumora_msg.ico"}) {
    QImageReader reader(path);
    EXPECT_EQ(reader.imageCount(), 4) << path;
  }
  // Qt looks for its configuration under this very resource path on its own, so the entry has to
  // keep both its place and its wording.
  QFile conf(":/qt/etc/qt.conf");
  ASSERT_TRUE(conf.open(QIODevice::ReadOnly));
  EXPECT_TRUE(conf.readAll().contains("WindowsArguments = dpiawareness=1"));
}

// Every listed picture side by side, for a look at the set.
TEST(ResourceSetTest, ContactSheet) {
  // Picks by content, not by name: whatever an image reader recognises goes on the sheet, and
  // style sheets, sounds and catalogues drop out.
  QStringList pictures;
  for (const QString& path : OurEntries()) {
    if (QImageReader(path).canRead())
      pictures.append(path);
  }
  const int cell = 56;
  const int columns = 16;
  // The row count is rounded up so that a part-filled last row still gets its space: 144 pictures
  // need (144 + 15) / 16 = 9 rows, 145 need 10.
  QImage sheet(columns * cell, ((pictures.size() + columns - 1) / columns) * cell,
               QImage::Format_ARGB32);
  // A new QImage holds undefined pixels, which would show through the transparent parts of the
  // icons and in unused cells.
  sheet.fill(QColor(26, 26, 26));
  QPainter painter(&sheet);
  for (int i = 0; i < pictures.size(); ++i) {
    QImage image(pictures[i]);
    // Only larger pictures are shrunk; small ones keep their own pixels. The 120 x 170 page icon
    // becomes 33 x 48, and the limit of 48 leaves at least 4 pixels around a picture in its
    // 56-pixel cell.
    if (image.width() > 48 || image.height() > 48)
      image = image.scaled(48, 48, Qt::KeepAspectRatio, Qt::FastTransformation);
    // Cells fill row by row: picture 17 lands in column 1 of row 1, at (56, 56).
    const QPoint origin((i % columns) * cell, (i / columns) * cell);
    painter.drawImage(origin + QPoint((cell - image.width()) / 2, (cell - image.height()) / 2),
                      image);
  }
  // Painting has to be finished before the image is turned into a pixmap.
  painter.end();
  QLabel label;
  label.setPixmap(QPixmap::fromImage(sheet));
  label.resize(sheet.size());
  ui_test::SaveGrab(&label, "resource_contact_sheet");
  EXPECT_GT(pictures.size(), 140);
}

// Counts the literal opening tag, so an entry whose tag carries attributes isn't counted. A file
// that can't be opened gives -1, distinct from a catalogue without messages.
int CountMessages(const QString& ts_path) {
  QFile file(ts_path);
  if (!file.open(QIODevice::ReadOnly))
    return -1;
  return QString::fromUtf8(file.readAll()).count("<message>");
}

// Turns each compiled catalogue back into its source format and compares the number of messages
// with the source file's. A message lost on the way into the program shows as a lower count; the
// wording is left to LookupsInBothCatalogues.
TEST(TranslationCatalogueTest, HoldsEveryMessageOfItsSource) {
  // Qt's own tool folder first: PATH may hold only a chooser in front of it.
  QString lconvert = QStandardPaths::findExecutable(
      "lconvert", {QLibraryInfo::location(QLibraryInfo::BinariesPath)});
  // With a folder list given, the first search looks nowhere else, so PATH needs this second one.
  if (lconvert.isEmpty())
    lconvert = QStandardPaths::findExecutable("lconvert");
  ASSERT_FALSE(lconvert.isEmpty()) << "lconvert is not installed (scripts/setup installs "
                                      "qttools5-dev-tools)";
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  for (const char* catalogue : {"zh_CN", "zh_HK"}) {
    // The catalogue as the program carries it.
    const QString qm = dir.filePath(QString("%1.qm").arg(catalogue));
    // The converter is a separate process and can't open paths inside this program's resources,
    // hence the copy on disk.
    ASSERT_TRUE(QFile::copy(QString(":/translations/%1/zuv_zh.qm").arg(catalogue), qm));
    const QString ts = dir.filePath(QString("%1.ts").arg(catalogue));
    QProcess process;
    process.start(lconvert, {"-i", qm, "-o", ts});
    // False when the converter couldn't be started or is still running after 30 seconds; the exit
    // code means something only once this has passed.
    ASSERT_TRUE(process.waitForFinished(30000));
    ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    const int source_count = CountMessages(
        QString(LUMORA_RESOURCE_SOURCE_DIR "/translations/%1/zuv_zh.ts").arg(catalogue));
    // Also catches a source file that can't be opened: its -1 could otherwise equal a -1 from the
    // converted file and pass as a match.
    EXPECT_GT(source_count, 30);
    EXPECT_EQ(CountMessages(ts), source_count) << catalogue;
  }
}

// Asks the two translators directly, without installing them, so both languages can be checked
// side by side. Only the last few lookups go through the application.
TEST(TranslationCatalogueTest, LookupsInBothCatalogues) {
  QTranslator cn;
  QTranslator hk;
  ASSERT_TRUE(cn.load("translations/zh_CN/zuv_zh.qm", ":/"));
  ASSERT_TRUE(hk.load("translations/zh_HK/zuv_zh.qm", ":/"));
  EXPECT_EQ(hk.translate("zuv::ZuvVoipDocumentLayout", "Stop Sharing"),
            QString::fromUtf8("停止演示"));
  EXPECT_EQ(cn.translate("zuv::ZuvVoipDocumentLayout", "Stop Sharing"),
            QString::fromUtf8("停止演示"));
  // This text differs between the catalogues, so it would reveal a swapped pair; "Stop Sharing"
  // above reads the same in both.
  EXPECT_EQ(hk.translate("MiniShareScreen", "Sharing screen"), QString::fromUtf8("螢幕演示"));
  EXPECT_EQ(cn.translate("MiniShareScreen", "Sharing screen"), QString::fromUtf8("屏幕演示"));
  EXPECT_EQ(cn.translate("QObject", "Thurs."), QString::fromUtf8("周四"));
  EXPECT_EQ(cn.translate("QObject", " "), QString::fromUtf8("日"));
  // The source text is the lookup key and must match to the character, including the spaces before
  // the line breaks and at the end, which the translation doesn't have.
  EXPECT_EQ(cn.translate("QObject", "Invite you to join Lumora meeting\nMeeting subject: %1 "
                                    "\nMeeting time: %2 \nTap the URL to join the meeting: %3 "),
            QString::fromUtf8("邀请你参加Lumora会议\n会议主题：%1\n会议时间：%2\n点击链接参会：%3"));
  // The third argument is the message's comment and part of the key: it separates entries whose
  // source text is the same.
  EXPECT_EQ(cn.translate("TitleBarWidget", "Sticky on top", "置顶"), QString::fromUtf8("置顶"));
  EXPECT_EQ(hk.translate("TitleBarWidget", "Close", "关闭"), QString::fromUtf8("關閉"));
  EXPECT_EQ(hk.translate("zuv::ZuvMemberStatusLabel", "Busy"), QString::fromUtf8("通話中"));
  EXPECT_EQ(cn.translate("zuv::ZuvMemberStatusLabel", "Not Now"), QString::fromUtf8("暂不参会"));
  EXPECT_EQ(cn.translate("QObject", "Meeting ended"), QString::fromUtf8("会议已结束"));
  // Only the share notice's comment differs between the two catalogues.
  EXPECT_EQ(cn.translate("zuv::MainController", "%1-%2 is being share",
                         "shareMyDoc - is sharing Doc"),
            QString::fromUtf8("%1-%2 正在演示文档"));
  EXPECT_EQ(hk.translate("zuv::MainController", "%1-%2 is being share",
                         "shareMyDoc - is sharing screen"),
            QString::fromUtf8("%1-%2 正在演示螢幕"));
  EXPECT_EQ(cn.translate("zuv::MainController", "%1-%2 is being share",
                         "shareMyDoc - is sharing screen"),
            QString::fromUtf8("%1-%2 正在演示"));  // no such comment: the plain one
  // An empty translation passes the source through: the style rules that
  // match such a property keep working in every language.
  QCoreApplication::installTranslator(&cn);
  EXPECT_EQ(QCoreApplication::translate("UnstartMemberItem", "member-name"), "member-name");
  // A context that no installed catalogue knows gives the source text back, not an empty string.
  EXPECT_EQ(QCoreApplication::translate("NoSuchContext", "Sharing screen"), "Sharing screen");
  // Ends the translated state before the local translator goes away, so later tests in the same
  // process see source texts again.
  QCoreApplication::removeTranslator(&cn);
}

}  // namespace
