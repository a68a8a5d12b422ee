/*
 * Saves the frame and toolbar state of a fake window with CoreBasicUI::SetPrefsValue and reads
 * them back with GetPrefsWindowValue. A save builds a new record, yet while the window is
 * minimised or full screen it carries over the frame texts stored before. Fields a record lacks
 * read as defaults, and so does the whole record before CorePreferences::Load has run.
 */
#include <gtest/gtest.h>

#include "prefs/WindowGeometryPrefs.h"
#include "PreferenceTestSupport.h"

namespace {

// A window as the geometry code sees it; counts the questions it is asked.
class FakeWindow : public WindowGeometrySource {
 public:
  bool minimized = false;
  bool fullScreen = false;
  qint64 width = 800, height = 600, top = 50, left = 100;
  bool toolbar = true;
  // These two and visible differ from the defaults of 1, 1 and true, so reading them back proves
  // that they were stored.
  qint64 viewSize = 2, viewMode = 3;
  bool visible = false;
  // Mutable because the const FullScreen has to count its calls.
  mutable int fullScreenAsked = 0;

  bool IsMinimizedBRV() const override { return minimized; }
  bool FullScreen() const override {
    ++fullScreenAsked;
    return fullScreen;
  }
  qint64 Width() const override { return width; }
  qint64 Height() const override { return height; }
  qint64 Top() const override { return top; }
  qint64 Left() const override { return left; }
  bool HasToolbar() const override { return toolbar; }
  qint64 ToolbarViewSize() const override { return viewSize; }
  qint64 ToolbarViewMode() const override { return viewMode; }
  bool ToolbarVisible() const override { return visible; }
};

// Filled by position in the tests: top and left come before width and height, and the last three
// are mode, panel, size.
struct Expected {
  QString top, left, width, height;
  bool visible;
  qint64 mode, panel, size;
};

void ExpectPrefs(const WindowPrefs& p, const Expected& e) {
  EXPECT_EQ(p.Top, e.top);
  EXPECT_EQ(p.Left, e.left);
  EXPECT_EQ(p.Width, e.width);
  EXPECT_EQ(p.Height, e.height);
  EXPECT_EQ(p.ToolbarVisible, e.visible);
  EXPECT_EQ(p.ToolbarViewMode, e.mode);
  EXPECT_EQ(p.LastPanel, e.panel);
  EXPECT_EQ(p.ToolbarViewSize, e.size);
}

// An empty frame text means that no position or size is known, which differs from a stored "0".
const Expected kDefaults{"", "", "", "", true, 1, 0, 1};

class WindowGeometryTest : public PreferenceStoreTest {
 protected:
  void SetUp() override {
    PreferenceStoreTest::SetUp();
    CorePreferences::Load();
  }
  // A missing record looks like an empty one here; tests that need the difference ask has_value
  // themselves.
  Dictionary Stored(const char* key) { return CorePreferences::GetPrefsDictionaryValue(key).value_or(Dictionary()); }
};

TEST_F(WindowGeometryTest, NormalFrameIsStoredAsTextsWithTheToolbarState) {
  FakeWindow window;
  window.top = -20;
  window.left = -300;
  window.width = 1024;
  CoreBasicUI::SetPrefsValue(&window, "WindowPreferences", 3);
  const Dictionary record = Stored("WindowPreferences");
  // Keys are compared in the order they were written. Frame values are texts, toolbar values keep
  // their number and boolean types.
  EXPECT_EQ(record.Keys(), (QStringList{"Width", "Height", "Top", "Left", "ToolbarViewSize", "ToolbarViewMode",
                                        "ToolbarVisible", "LastPanel"}));
  EXPECT_EQ(record.Value("Width"), QVariant(QStringLiteral("1024")));
  EXPECT_EQ(record.Value("Left"), QVariant(QStringLiteral("-300")));
  EXPECT_EQ(record.Value("ToolbarViewSize"), QVariant(qint64(2)));
  EXPECT_EQ(record.Value("ToolbarVisible"), QVariant(false));
  ExpectPrefs(CoreBasicUI::GetPrefsWindowValue("WindowPreferences"), {"-20", "-300", "1024", "600", false, 3, 3, 2});
}

TEST_F(WindowGeometryTest, MinimisedOrFullScreenKeepsTheLastRealFrame) {
  FakeWindow window;
  CoreBasicUI::SetPrefsValue(&window, "W", 0);
  window.minimized = true;
  window.width = 10;
  // Changed along with the width to show the split: the toolbar mode is saved from the minimised
  // window, the width of 10 is not.
  window.viewMode = 2;
  CoreBasicUI::SetPrefsValue(&window, "W", 0);
  EXPECT_EQ(window.fullScreenAsked, 1);  // asked only while the window was not minimised
  ExpectPrefs(CoreBasicUI::GetPrefsWindowValue("W"), {"50", "100", "800", "600", false, 2, 0, 2});

  FakeWindow fresh;
  fresh.fullScreen = true;
  CoreBasicUI::SetPrefsValue(&fresh, "Fresh", 0);
  // With no earlier record to take the frame from, the keys are still written, with empty texts.
  EXPECT_EQ(Stored("Fresh").Value("Width"), QVariant(QString()));
  EXPECT_EQ(CoreBasicUI::GetPrefsWindowValue("Fresh").Width, QString());
}

TEST_F(WindowGeometryTest, EachSaveReplacesTheWholeRecord) {
  FakeWindow window;
  CoreBasicUI::SetPrefsValue(&window, "W", 4);
  window.toolbar = false;
  CoreBasicUI::SetPrefsValue(&window, "W", 0);
  // Nothing from the first save survives: the toolbar keys and panel 4 are gone and read as
  // defaults. Panel 0 is the default and is left out, whereas -1 below is stored even without a
  // toolbar.
  EXPECT_EQ(Stored("W").Keys(), (QStringList{"Width", "Height", "Top", "Left"}));
  ExpectPrefs(CoreBasicUI::GetPrefsWindowValue("W"), {"50", "100", "800", "600", true, 1, 0, 1});
  CoreBasicUI::SetPrefsValue(&window, "W", -1);
  EXPECT_EQ(CoreBasicUI::GetPrefsWindowValue("W").LastPanel, -1);
}

TEST_F(WindowGeometryTest, MissingOrForeignRecordsGiveEveryDefault) {
  ExpectPrefs(CoreBasicUI::GetPrefsWindowValue("Never"), kDefaults);
  CorePreferences::SetPrefsValue("Text", QStringLiteral("not a record"));
  ExpectPrefs(CoreBasicUI::GetPrefsWindowValue("Text"), kDefaults);
  // A null window writes nothing and raises nothing.
  CoreBasicUI::SetPrefsValue(nullptr, "Never", 5);
  EXPECT_FALSE(CorePreferences::GetPrefsDictionaryValue("Never").has_value());
}

TEST_F(WindowGeometryTest, BeforeLoadingTheStoredRecordIsNotRead) {
  FakeWindow window;
  // Saving works before Load, though the record cannot be read until then; the relaunch shows that
  // it reached the file.
  CoreBasicUI::SetPrefsValue(&window, "W", 2);
  Relaunch();
  ExpectPrefs(CoreBasicUI::GetPrefsWindowValue("W"), kDefaults);
  CorePreferences::Load();
  EXPECT_EQ(CoreBasicUI::GetPrefsWindowValue("W").LastPanel, 2);
}

}  // namespace
