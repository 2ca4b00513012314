#include "ui/widgets/wlabel.h"

#include <QFontMetrics>

#include "gtest/gtest.h"
#include "ui/test/ui_test_util.h"

namespace {

const QString kFormat = "<b>%1</b><i>%2</i>";

QString Shown(const QString& head, const QString& tail) {
  return kFormat.arg(head.toHtmlEscaped(), tail.toHtmlEscaped());
}

class WLabelTest : public ::testing::Test {
 protected:
  WLabelTest() {
    QFont font = label_.font();
    font.setPixelSize(14);
    label_.setFont(font);
  }
  QFontMetrics Metrics() const { return QFontMetrics(label_.font()); }
  int Width(const QString& s) const { return Metrics().horizontalAdvance(s); }
  QString Elide(const QString& s, int w) const {
    return Metrics().elidedText(s, Qt::ElideRight, w);
  }

  WLabel label_;
};

TEST_F(WLabelTest, ShowsNoDataOnceFirstLaidOut) {
  label_.resize(200, 20);
  label_.show();
  EXPECT_EQ(label_.uiText(), "No Data");
  EXPECT_EQ(label_.text(), "No Data");
}

TEST_F(WLabelTest, TwoPartEliding) {
  const QString name = "Alexandra Konstantinopoulou";
  const QString corp = "@Corp";
  const QString long_corp = "@A very long corporation name indeed";
  struct Case {
    const char* what;
    QString head;
    QString tail;
    int width;
    QString expected;
  };
  const int w_all = Width(name + corp);
  const int w_head = Width(name);
  const int w_tail = w_all - w_head;
  const int w_all_long = Width(name + long_corp);
  const int w_head_long = Width(name);
  const int avg_long = w_all_long / (name.size() + long_corp.size());
  const int tail_cut_width = w_head_long + 13;
  ASSERT_GE(w_all_long - w_head_long + 4 * avg_long, tail_cut_width);
  const Case cases[] = {
      {"13 px to spare: whole", name, corp, w_all + 13, Shown(name, corp)},
      // The rules apply from wAll + 12 on; at the boundary nothing is cut yet.
      {"boundary", name, corp, w_all + 12, Shown(Elide(name, w_head + 12), corp)},
      {"tail fits: head cut", name, corp, w_all - 30, Shown(Elide(name, w_all - 30 - w_tail), corp)},
      {"tail too long: tail cut", name, long_corp, tail_cut_width,
       Shown(name, Elide(long_corp, tail_cut_width - w_head_long))},
      {"nothing fits: merged", name, long_corp, w_head_long / 2,
       Shown(Elide(name + long_corp, w_head_long / 2), QString())},
  };
  for (const Case& c : cases) {
    label_.resize(c.width, 20);
    label_.setMutiStyleText(kFormat, c.head, c.tail);
    EXPECT_EQ(label_.uiText(), c.expected) << c.what;
    EXPECT_EQ(label_.text(), c.head + c.tail) << c.what;
  }
  EXPECT_NE(Elide(name, w_all - 30 - w_tail), name);
}

TEST_F(WLabelTest, OnePartLeavesTheTwoPartMode) {
  label_.resize(400, 20);
  label_.setMutiStyleText(kFormat, "Alex", QString());
  EXPECT_EQ(label_.uiText(), "Alex");
  EXPECT_EQ(label_.textFormat(), Qt::PlainText);
}

TEST_F(WLabelTest, PartsAreNeverMarkupAndKeepTheirPercentSigns) {
  label_.resize(600, 20);
  label_.setMutiStyleText(kFormat, "<a href=\"x\">Eve</a> 100%2", "@<i>Corp</i>");
  EXPECT_EQ(label_.uiText(), Shown("<a href=\"x\">Eve</a> 100%2", "@<i>Corp</i>"));
  label_.setText("<b>plain</b>");
  EXPECT_EQ(label_.textFormat(), Qt::PlainText);
  EXPECT_EQ(label_.uiText(), "<b>plain</b>");
  EXPECT_FALSE(label_.openExternalLinks());
}

TEST_F(WLabelTest, ClearShowsNothing) {
  label_.resize(200, 20);
  label_.setMutiStyleText(kFormat, "a", "b");
  label_.clear();
  EXPECT_TRUE(label_.text().isEmpty());
  EXPECT_TRUE(label_.uiText().isEmpty());
}

class MutiStyleWLabelTest : public WLabelTest {
 protected:
  MutiStyleWLabelTest() {
    QFont font = multi_.font();
    font.setPixelSize(14);
    multi_.setFont(font);
    multi_.show();
  }
  QFontMetrics MultiMetrics() const { return QFontMetrics(multi_.font()); }

  MutiStyleWLabel multi_;
};

TEST_F(MutiStyleWLabelTest, OnePartIsPlainAndElided) {
  multi_.setText("%1 <b>x</b>", {"Konstantinopoulou"});
  EXPECT_EQ(multi_.uiText(), "Konstantinopoulou");
  multi_.resize(40, 20);
  EXPECT_EQ(multi_.uiText(),
            MultiMetrics().elidedText("Konstantinopoulou", Qt::ElideRight, multi_.width()));
  EXPECT_TRUE(multi_.uiText().endsWith(QChar(0x2026)));
}

TEST_F(MutiStyleWLabelTest, NeverWiderThanItsText) {
  multi_.setText("Ann");
  multi_.resize(500, 20);
  EXPECT_EQ(multi_.maximumWidth(), MultiMetrics().horizontalAdvance("Ann") + 6);
  EXPECT_LE(multi_.width(), multi_.maximumWidth());
}

TEST_F(MutiStyleWLabelTest, ThreePartsCutInsideTheSecond) {
  const QStringList parts = {"Ann", "Konstantinopoulou", "@Corp"};
  multi_.setText("%1|%2|%3", parts);
  const int width = MultiMetrics().horizontalAdvance("AnnKonst");
  multi_.resize(width, 20);
  const QString e = MultiMetrics().elidedText(parts.join(""), Qt::ElideRight, width);
  const int k = e.indexOf(QChar(0x2026));
  ASSERT_GT(k, 3);
  ASSERT_LT(k, 3 + parts[1].size());
  EXPECT_EQ(multi_.uiText(), QString("Ann|%1|").arg(e.mid(3)));
  EXPECT_EQ(multi_.styleText(), "Ann|Konstantinopoulou|@Corp");
  EXPECT_EQ(multi_.text(), "AnnKonstantinopoulou@Corp");
}

TEST_F(MutiStyleWLabelTest, EmptyFormatKeepsThePreviousOne) {
  multi_.setText("[%1-%2]", {"a", "b"});
  multi_.setText(QString(), {"c", "d"});
  EXPECT_EQ(multi_.styleText(), "[c-d]");
  EXPECT_EQ(multi_.uiText(), "[c-d]");
}

TEST_F(MutiStyleWLabelTest, TwoPartsFitWhole) {
  multi_.setText("%1 <i>%2</i>", {"Ann", "@Corp"});
  EXPECT_EQ(multi_.uiText(), "Ann <i>@Corp</i>");
}

}  // namespace
