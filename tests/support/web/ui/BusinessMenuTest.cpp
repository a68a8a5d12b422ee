#include <QDir>
#include <QFile>
#include <QMenu>

#include "../WebTestSupport.h"
#include "app/App.h"
#include "support/web/ui/BusinessMenu.h"
#include "windows/MenuBarAccess.h"

namespace {

void Write(const QString& path, const QByteArray& text) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(text);
}

QByteArray Entry(const char* name, const char* exec, const char* extra = "") {
  return QByteArray("[Desktop Entry]\nType=Application\nName=") + name + "\nExec=" + exec + " %U\n" + extra;
}

}  // namespace

class BusinessMenuTest : public WebTest {
 protected:
  void SetUp() override {
    WebTest::SetUp();
    app = std::make_unique<App>();
    app->InstallMenus();
    // The menu bar is shared by the process: start each test from the designed submenu.
    for (const char* name : {"HelpBrevant", "HelpBrevantDivider"}) MenuBarAccess::FindItem(QString::fromLatin1(name))->setVisible(true);
    if (QMenu* menu = MenuBarAccess::FindItem(QStringLiteral("HelpBrevant"))->menu()) qDeleteAll(menu->actions());
    prefs = mFolder + QStringLiteral("/config");
    apps = mFolder + QStringLiteral("/applications");
    QDir().mkpath(prefs);
    QDir().mkpath(apps);
    layer = std::make_shared<DesktopOtherApplications>(prefs, QStringList{apps}, QStringLiteral("/usr/bin/norvalk-self"));
    layer->StartDetached = [this](const QString& program, const QStringList& arguments) {
      started << program + u' ' + arguments.join(u' ');
      return true;
    };
    OtherApplications::SetShared(layer);
  }
  void TearDown() override {
    OtherApplications::SetShared(nullptr);
    app.reset();
    WebTest::TearDown();
  }
  QStringList Captions() {
    QStringList captions;
    if (QMenu* menu = MenuBarAccess::FindItem(QStringLiteral("HelpBrevant"))->menu())
      for (QAction* action : menu->actions()) captions << action->text();
    return captions;
  }

  std::unique_ptr<App> app;
  QString prefs, apps;
  std::shared_ptr<DesktopOtherApplications> layer;
  QStringList started;
};

TEST_F(BusinessMenuTest, TheMakersInstalledApplicationsAreListedByName) {
  for (const char* domain : {"com.brevantco.zeta", "COM.BrevantCo.alpha", "org.other.app", "com.brevantco.gone",
                             "com.brevantco.self", "com.brevantco.hidden", "com.brevant"}) {
    Write(prefs + u'/' + QLatin1String(domain) + QStringLiteral(".plist"), "<plist/>");
  }
  Write(apps + QStringLiteral("/com.brevantco.zeta.desktop"), Entry("Zeta Tool", "/opt/zeta/zeta"));
  Write(apps + QStringLiteral("/COM.BrevantCo.alpha.desktop"), Entry("Alpha Viewer", "\"/opt/alpha/alpha app\""));
  Write(apps + QStringLiteral("/org.other.app.desktop"), Entry("Other", "/opt/other"));
  Write(apps + QStringLiteral("/com.brevantco.self.desktop"), Entry("Norvalk", "/usr/bin/norvalk-self"));
  Write(apps + QStringLiteral("/com.brevantco.hidden.desktop"), Entry("Hidden", "/opt/hidden", "Hidden=true\n"));
  Write(apps + QStringLiteral("/com.brevant.desktop"), Entry("Short", "/opt/short"));

  CoreWhiteLabel::StartupExtras();
  EXPECT_EQ(Captions(), (QStringList{QStringLiteral("Alpha Viewer"), QStringLiteral("Zeta Tool")}));
  EXPECT_TRUE(MenuBarAccess::FindItem(QStringLiteral("HelpBrevant"))->isVisible());

  QMenu* menu = MenuBarAccess::FindItem(QStringLiteral("HelpBrevant"))->menu();
  auto* alpha = qobject_cast<BusinessNSStatusMenuItemBRV*>(menu->actions().first());
  ASSERT_NE(alpha, nullptr);
  EXPECT_EQ(alpha->BundleUID, QStringLiteral("COM.BrevantCo.alpha"));
  EXPECT_EQ(DesktopOtherApplications::ProgramOfExec(QStringLiteral("\"/opt/alpha/alpha app\" %U")),
            QStringLiteral("/opt/alpha/alpha app"));
  alpha->trigger();
  EXPECT_EQ(started, QStringList{QStringLiteral("gio launch ") + apps + QStringLiteral("/COM.BrevantCo.alpha.desktop")});
}

TEST_F(BusinessMenuTest, WithoutApplicationsTheSubmenuAndItsDividerAreHidden) {
  Write(prefs + QStringLiteral("/org.other.app.plist"), "<plist/>");
  CoreWhiteLabel::StartupExtras();
  EXPECT_TRUE(Captions().isEmpty());
  EXPECT_FALSE(MenuBarAccess::FindItem(QStringLiteral("HelpBrevant"))->isVisible());
  EXPECT_FALSE(MenuBarAccess::FindItem(QStringLiteral("HelpBrevantDivider"))->isVisible());
}

TEST_F(BusinessMenuTest, AnApplicationRemovedSinceStartUpDoesNotStart) {
  Write(prefs + QStringLiteral("/com.brevantco.tool.plist"), "<plist/>");
  Write(apps + QStringLiteral("/com.brevantco.tool.desktop"), Entry("Tool", "/opt/tool"));
  CoreWhiteLabel::StartupExtras();
  QFile::remove(apps + QStringLiteral("/com.brevantco.tool.desktop"));
  QMenu* menu = MenuBarAccess::FindItem(QStringLiteral("HelpBrevant"))->menu();
  ASSERT_EQ(menu->actions().size(), 1);
  menu->actions().first()->trigger();
  EXPECT_TRUE(started.isEmpty());
}
