#include "ui/widgets/ui_tool.h"

#include <QEvent>
#include <QFile>
#include <QFontMetrics>
#include <QTemporaryDir>
#include <QVariant>
#include <QWidget>

#include "gtest/gtest.h"
#include "ui/test/ui_test_util.h"
#include "ui/widgets/base_widget.h"

namespace {

const QColor kHot(200, 0, 0);
const QColor kCold(0, 0, 200);
const QColor kPlain(0, 120, 0);

// Counts the writes of dynamic properties.
class PropertyWrites : public QObject {
 public:
  explicit PropertyWrites(QObject* target) { target->installEventFilter(this); }
  int count = 0;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::DynamicPropertyChange)
      ++count;
    return false;
  }
};

// A styled host whose sheet colours a child by its classes and by the
// host's class.
class CssClassTest : public ::testing::Test {
 protected:
  CssClassTest() {
    host_.setStyleSheet(
        "BaseWidget#tile { background: rgb(0,120,0); }"
        "BaseWidget#tile[css-class~=\"hot\"] { background: rgb(200,0,0); }"
        "BaseWidget#tile[css-class~=\"cold\"] { background: rgb(0,0,200); }"
        "BaseWidget[css-class~=\"night\"] BaseWidget#tile { background: rgb(0,0,200); }");
    host_.resize(60, 60);
    tile_->setObjectName("tile");
    tile_->setGeometry(10, 10, 40, 40);
  }

  QColor TileColor() { return ui_test::ColorAt(tile_, QPoint(20, 20)); }

  BaseWidget host_;
  BaseWidget* tile_ = new BaseWidget(&host_);
};

TEST_F(CssClassTest, AddShowsOnlyAfterARepolish) {
  EXPECT_EQ(TileColor(), kPlain);
  UiTool::addCssClass(tile_, "hot", false);
  EXPECT_TRUE(UiTool::hasCssClass(tile_, "hot"));
  EXPECT_EQ(TileColor(), kPlain);
  UiTool::updateStyle(tile_);
  EXPECT_EQ(TileColor(), kHot);
}

TEST_F(CssClassTest, AddingAPresentClassNeitherWritesNorRepolishes) {
  UiTool::addCssClass(tile_, "hot", true);
  ASSERT_EQ(TileColor(), kHot);
  // Changed behind the tool's back: only a re-polish would show "cold".
  tile_->setProperty("css-class", QStringList{"cold"});
  PropertyWrites writes(tile_);
  UiTool::addCssClass(tile_, "cold", true);
  EXPECT_EQ(writes.count, 0);
  EXPECT_EQ(TileColor(), kHot);
  UiTool::addCssClass(tile_, "other", true);
  EXPECT_EQ(writes.count, 1);
  EXPECT_EQ(TileColor(), kCold);
}

TEST_F(CssClassTest, ToggleTwiceRestoresTheListAndTheLook) {
  UiTool::addCssClass(tile_, "a", false);
  EXPECT_TRUE(UiTool::toggleCssClass(tile_, "hot"));
  EXPECT_EQ(TileColor(), kHot);
  EXPECT_FALSE(UiTool::toggleCssClass(tile_, "hot"));
  EXPECT_EQ(TileColor(), kPlain);
  EXPECT_EQ(UiTool::cssClass(tile_), QStringList{"a"});
}

TEST_F(CssClassTest, RemoveRepolishesOnlyWhenTheClassWasThere) {
  UiTool::addCssClass(tile_, "hot", true);
  PropertyWrites writes(tile_);
  UiTool::removeCssClass(tile_, "absent");
  EXPECT_EQ(writes.count, 0);
  UiTool::removeCssClass(tile_, "hot");
  EXPECT_EQ(writes.count, 1);
  EXPECT_EQ(TileColor(), kPlain);
  EXPECT_FALSE(UiTool::hasCssClass(tile_, "hot"));
}

TEST_F(CssClassTest, ClassesAreCaseSensitive) {
  UiTool::addCssClass(tile_, "Hot", true);
  EXPECT_FALSE(UiTool::hasCssClass(tile_, "hot"));
  EXPECT_EQ(TileColor(), kPlain);
}

TEST_F(CssClassTest, AncestorClassReachesDescendantsThroughTheRepolish) {
  UiTool::addCssClass(&host_, "night", true);
  EXPECT_EQ(TileColor(), kCold);
  UiTool::clearCssClass(&host_);
  EXPECT_TRUE(UiTool::cssClass(&host_).isEmpty());
  EXPECT_EQ(TileColor(), kPlain);
}

TEST_F(CssClassTest, NullWidgetAndEmptyNameDoNothing) {
  UiTool::addCssClass(nullptr, "hot", true);
  UiTool::removeCssClass(nullptr, "hot");
  EXPECT_FALSE(UiTool::toggleCssClass(nullptr, "hot"));
  EXPECT_FALSE(UiTool::hasCssClass(nullptr, "hot"));
  EXPECT_TRUE(UiTool::cssClass(nullptr).isEmpty());
  EXPECT_TRUE(UiTool::cssProperty(nullptr, "type").isEmpty());
  UiTool::addCssClass(tile_, QString(), true);
  EXPECT_TRUE(UiTool::cssClass(tile_).isEmpty());
}

TEST_F(CssClassTest, CssPropertyIsWrittenAndRepolished) {
  host_.setStyleSheet("BaseWidget#tile[type=\"blue\"] { background: rgb(0,0,200); }");
  UiTool::setCssProperty(tile_, "type", "blue");
  EXPECT_EQ(UiTool::cssProperty(tile_, "type"), "blue");
  EXPECT_EQ(TileColor(), kCold);
}

TEST(UiToolTest, BindQssFileReadsUpToTheFirstNulAndIgnoresMissingFiles) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString path = dir.filePath("sheet.qss");
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(QByteArray("QWidget { color: red; }\0QWidget { color: blue; }", 48));
  file.close();

  QWidget widget;
  widget.setStyleSheet("QWidget { color: green; }");
  UiTool::bindQssFile(&widget, dir.filePath("missing.qss"));
  EXPECT_EQ(widget.styleSheet(), "QWidget { color: green; }");
  UiTool::bindQssFile(&widget, path);
  EXPECT_EQ(widget.styleSheet(), "QWidget { color: red; }");
}

TEST(UiToolTest, ElidedTextFollowsFontMetrics) {
  QFont font;
  font.setPixelSize(12);
  const QString text = "a member name that is long";
  const int full = QFontMetrics(font).horizontalAdvance(text);
  EXPECT_EQ(UiTool::getElidedText(text, font, full + 1, Qt::ElideRight), text);
  const QString cut = UiTool::getElidedText(text, font, full / 2, Qt::ElideRight);
  EXPECT_TRUE(cut.endsWith(QChar(0x2026)));
  EXPECT_LE(QFontMetrics(font).horizontalAdvance(cut), full / 2);
}

TEST(UiHelperTest, VoiceLevelIconsByLevel) {
  auto image = [](const QIcon& icon) { return icon.pixmap(21, 21).toImage(); };
  auto video = [&](const char* name) {
    return image(QIcon(QString(":/icons/mic/video/%1.svg").arg(name)));
  };
  auto voice = [&](const char* name) {
    return image(QIcon(QString(":/icons/mic/voice/%1.svg").arg(name)));
  };
  const struct {
    int level;
    const char* video;
    const char* voice;
  } cases[] = {{-1, "icon_off", "icon_none"},  {-5, "icon_none", "icon_none"},
               {0, "icon_none", "icon_none"},  {1, "icon_low", "icon_low"},
               {30, "icon_low", "icon_low"},   {31, "icon_medium", "icon_medium"},
               {60, "icon_medium", "icon_medium"}, {61, "icon_high", "icon_high"}};
  for (const auto& c : cases) {
    EXPECT_EQ(image(uihelper::getVideoVoiceLevelIcon(c.level)), video(c.video))
        << "level " << c.level;
    EXPECT_EQ(image(uihelper::getVoiceLevelIcon(c.level)), voice(c.voice))
        << "level " << c.level;
  }
  // The pictures themselves differ, or the table above would prove nothing.
  EXPECT_NE(video("icon_low"), video("icon_high"));
  EXPECT_NE(voice("icon_none"), voice("icon_medium"));
}

TEST(UiHelperTest, GeometryHelpers) {
  EXPECT_DOUBLE_EQ(uihelper::twoPointtDistance(QPoint(0, 0), QPoint(3, 4)), 5.0);
  EXPECT_DOUBLE_EQ(uihelper::twoPointtDistance(QPoint(-3, -4), QPoint(0, 0)), 5.0);
  EXPECT_EQ(uihelper::getTopWindow(nullptr), nullptr);
  QWidget top;
  QWidget* inner = new QWidget(new QWidget(&top));
  EXPECT_EQ(uihelper::getTopWindow(inner), &top);
  EXPECT_EQ(uihelper::getTopWindow(&top), &top);
}

TEST(UiHelperTest, DpiScalingUsesLogicalDpiOver96) {
  float dpi_x = 0;
  uihelper::getDpi(&dpi_x, nullptr);
  ASSERT_GT(dpi_x, 0);
  const float scale = dpi_x / 96.0f;
  EXPECT_NEAR(uihelper::dpiScaled(10), 10 * scale, 1e-5);
  EXPECT_EQ(uihelper::dpiScaledSize(100, 51),
            QSize(static_cast<int>(100 * scale), static_cast<int>(51 * scale)));
  EXPECT_EQ(uihelper::dpiScaledMargins(QMargins(1, 2, 3, 4)),
            uihelper::dpiScaledMargins(1, 2, 3, 4));
}

}  // namespace
