#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QStringList>
#include <QTest>
#include <QUrl>

#include <memory>

#include "common/TestEnvironment.h"
#include "platform/KeyFileStore.h"
#include "platform/PreferenceFileDomains.h"
#include "prefs/CorePreferences.h"
#include "support/account/ui/WebPages.h"

// Fresh preferences in a scratch folder, the site at a fixed address, a fake browser and a
// collector of the notices the windows would show.
class SupportWindowTest : public ::testing::Test {
 protected:
  static constexpr char kSite[] = "https://site.example.test";

  void SetUp() override {
    QCoreApplication::setApplicationVersion(QStringLiteral("1.0.5"));
    mFolder = TestEnvironment::NewScratchFolder(QStringLiteral("support"));
    LoadPreferences();
    CorePreferences::SetPrefsValue(QStringLiteral("WebServiceSite"), QString::fromLatin1(kSite));
    browserWorks = true;
    opened.clear();
    messages.clear();
    CoreWhiteLabel::SetBrowser([this](const QUrl& url) {
      opened << url.toString();
      return browserWorks;
    });
    CoreWhiteLabel::SetMessageSink([this](const QString& message) { messages << message; });
  }
  void TearDown() override {
    for (QWidget* widget : QApplication::topLevelWidgets()) widget->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    CoreWhiteLabel::SetBrowser({});
    CoreWhiteLabel::SetMessageSink({});
    CorePreferences::SetKeyStore(nullptr);
    CorePreferences::ResetForTesting();
  }

  void LoadPreferences() {
    CorePreferences::ResetForTesting();
    CorePreferences::SetStore(std::make_shared<PreferenceFileDomains>(mFolder + QStringLiteral("/prefs")));
    CorePreferences::SetKeyStore(std::make_shared<KeyFileStore>(mFolder + QStringLiteral("/keys")));
    CorePreferences::Load();
  }
  // Saves, forgets everything in memory and loads the stored file again, as a new launch does.
  void Relaunch() {
    CorePreferences::Save();
    LoadPreferences();
  }

  // Open, not yet closed windows of one class.
  template <typename W>
  static QList<W*> Windows() {
    QList<W*> found;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      auto* window = qobject_cast<W*>(widget);
      if (window && window->isVisible() && !window->ClosedForSureBRV) found << window;
    }
    return found;
  }
  // Tab chain from `first`, `count` widgets long.
  static QList<QWidget*> TabChain(QWidget* first, int count) {
    QList<QWidget*> chain;
    for (QWidget* widget = first; widget && chain.size() < count; widget = widget->nextInFocusChain()) {
      if (widget->focusPolicy() & Qt::TabFocus) chain << widget;
    }
    return chain;
  }

  QString mFolder;
  bool browserWorks = true;
  QStringList opened;
  QStringList messages;
};
