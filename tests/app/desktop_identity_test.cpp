// The icon the programs embed: every rendering that SetDesktopIdentity() names is in the
// resources, at its size, drawn (not blank).

#include "app/desktop_identity.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QString>

namespace lumirack {
namespace {

TEST(DesktopIdentity, EmbedsEveryRenderingOfTheIcon) {
  struct Case {
    const char* name;
    int size;
  };
  const Case cases[] = {{"menu", 16},          {"panel", 32},  {"dock", 48},
                        {"task switcher", 64}, {"large", 128}, {"largest", 256}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QImage image(QStringLiteral(":/icons/%1x%1/lumirack.png").arg(c.size));
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.width(), c.size);
    EXPECT_EQ(image.height(), c.size);
    // The rounded corner is clear, the middle is drawn.
    EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(image.pixel(c.size / 2, c.size / 2)), 255);
  }
}

}  // namespace
}  // namespace lumirack
