// Steps of the directory windows' tests: press a button by its object name, write a screenshot
// into the build tree.
#pragma once

#include <QPushButton>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include "brivon/testing/modal.h"

namespace brivon::client::testing {

inline void shoot(QWidget& w, const char* name) {
  const QString path = QStringLiteral(BRIVON_SHOT_DIR "/") + QString::fromLatin1(name);
  EXPECT_TRUE(w.grab().save(path)) << path.toStdString();
}

inline void press(QWidget& w, const char* name) {
  auto* b = brivon::testing::child<QPushButton>(w, name);
  ASSERT_NE(b, nullptr) << name;
  QTest::mouseClick(b, Qt::LeftButton);
}

}  // namespace brivon::client::testing
