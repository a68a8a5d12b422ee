/*
 * Checks the typed calls of CorePreferences against the store that the fixture provides, in many
 * cases both before and after a relaunch. Values go in through the Set calls, or straight into the
 * store by AppSetKeyBRV, and come out through the Get calls, which can answer with a registered
 * default. Load is the turning point: until it has run, getters ignore the store unless forced,
 * and registering a default throws if no table exists. A test that wants stored values from the
 * getters therefore calls Load first, and again after Relaunch. AppGetKeyBRV and CopyValue look
 * into the store itself.
 */
#include <QCoreApplication>
#include <QDateTime>
#include <QTimeZone>
#include <gtest/gtest.h>

#include "core/IOException.h"
#include "core/NilObjectException.h"
#include "prefs/DebugLog.h"
#include "prefs/MasterDict.h"
#include "PreferenceTestSupport.h"

namespace {

// The application's own domain, named outright wherever a test looks into the store instead of
// asking a getter.
const QString kOwn = QStringLiteral(NORVALK_BUNDLE_IDENTIFIER);

// ---- the typed store's round trip, one row per type, across a relaunch

struct TypedCase {
  const char* name;
  std::function<void()> write;
  // Runs twice, before and after the relaunch, so it must hold both times and leave the stored
  // value as it is.
  std::function<void()> check;
};

std::vector<TypedCase> TypedCases() {
  // The offset is -12600 seconds, that is -03:30. Its half hour shows whether the sign is applied
  // to the minutes as well as to the hours.
  const QDateTime moment(QDate(2024, 3, 5), QTime(14, 7, 9), QTimeZone(-(3 * 3600 + 1800)));
  // The keys are deliberately out of alphabetical order, also in the nested dictionary, so a store
  // that sorted them would fail the comparison of keys.
  Dictionary record{{"Width", QStringLiteral("1024")},
                    {"ToolbarViewSize", qint64(2)},
                    {"ToolbarVisible", false},
                    {"Nested", Dictionary{{"b", 1.5}, {"a", QVariantList{QStringLiteral("x"), true}}}.ToVariant()},
                    {"When", QDateTime(QDate(2001, 1, 1), QTime(0, 0), QTimeZone::utc())}};
  // For booleans and numbers a last argument of false means store the value, and true means remove
  // it. In the binary row the literal is split before "abc" because a, b and c are hex digits and
  // would otherwise extend the \xff escape; the length of 6 keeps the leading zero byte, where a
  // plain C string would end.
  return {
      {"Text", [] { CorePreferences::SetPrefsValue("k", QStringLiteral("héllo <&> 🎉")); },
       [] { EXPECT_EQ(CorePreferences::GetPrefsStrValue("k"), QStringLiteral("héllo <&> 🎉")); }},
      {"BooleanTrue", [] { CorePreferences::SetPrefsValue("k", true, false); },
       [] { EXPECT_TRUE(CorePreferences::GetPrefsBoolValue("k")); }},
      {"BooleanFalse", [] { CorePreferences::SetPrefsValue("k", false, false); },
       [] {
         // Registered inside the check because Load starts with a fresh table of defaults, so a
         // default from before the relaunch would be gone.
         CorePreferences::SetPrefsDefaultValue("k", true);  // a stored False wins over the default
         EXPECT_FALSE(CorePreferences::GetPrefsBoolValue("k"));
       }},
      {"Number", [] { CorePreferences::SetPrefsValue("k", -1234.0625, false); },
       [] { EXPECT_EQ(CorePreferences::GetPrefsNumberValue("k"), -1234.0625); }},
      {"Date", [moment] { CorePreferences::SetPrefsValue("k", moment); },
       [moment] {
         const QDateTime back = CorePreferences::GetPrefsDateValue("k");
         EXPECT_EQ(back, moment);
         // QDateTime equality compares instants only: 14:07:09 at -03:30 equals 17:37:09 UTC. The
         // offset needs a check of its own.
         EXPECT_EQ(back.offsetFromUtc(), moment.offsetFromUtc());
         EXPECT_EQ(CorePreferences::GetPrefsStrValue("k"), QStringLiteral("2024-03-05T14:07:09-03:30"));
       }},
      {"Binary", [] { CorePreferences::SetPrefsBinaryValue("k", QByteArray("\x00\xfe\xff" "abc", 6)); },
       [] { EXPECT_EQ(CorePreferences::GetPrefsBinaryValue("k"), QByteArray("\x00\xfe\xff" "abc", 6)); }},
      {"Dictionary", [record] { CorePreferences::SetPrefsDictionaryValue("k", record); },
       [record] {
         const auto back = CorePreferences::GetPrefsDictionaryValue("k");
         ASSERT_TRUE(back.has_value());
         EXPECT_EQ(back->Keys(), record.Keys());
         EXPECT_EQ(back->Value("ToolbarViewSize"), QVariant(qint64(2)));
         EXPECT_EQ(back->Value("Nested").value<Dictionary>(), record.Value("Nested").value<Dictionary>());
         EXPECT_EQ(back->Value("When").toDateTime(), record.Value("When").toDateTime());
       }},
  };
}

void PrintTo(const TypedCase& c, std::ostream* os) { *os << c.name; }

// WithParamInterface adds only the parameter. TestWithParam would bring in a second testing::Test
// base beside the one from PreferenceStoreTest.
class TypedRoundTrip : public PreferenceStoreTest, public ::testing::WithParamInterface<TypedCase> {};

// The first check sees the value in the running store, the second what is left of it after the
// relaunch. Load has to come before each check, since the getters do not look at the store until
// then.
TEST_P(TypedRoundTrip, ReadsBackAfterARelaunch) {
  CorePreferences::Load();
  GetParam().write();
  GetParam().check();
  Relaunch();
  CorePreferences::Load();
  GetParam().check();
}

INSTANTIATE_TEST_SUITE_P(Types, TypedRoundTrip, ::testing::ValuesIn(TypedCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- reads that cannot use the stored value

struct FallbackCase {
  const char* name;
  // Put into the store as it is, so its kind need not be the one the getter in check asks for.
  QVariant stored;
  std::function<void()> check;
};

std::vector<FallbackCase> FallbackCases() {
  // Text counts as a number only as a whole: "12 apples" gives 0 and not 12, while "-2.5e1" gives
  // -25. Unreadable date text gives an invalid date even though the call passes a fallback.
  return {
      {"NumberOfNonNumericTextIsZero", QStringLiteral("12 apples"),
       [] { EXPECT_EQ(CorePreferences::GetPrefsNumberValue("k"), 0.0); }},
      {"NumberOfNumericTextIsRead", QStringLiteral("-2.5e1"),
       [] { EXPECT_EQ(CorePreferences::GetPrefsNumberValue("k"), -25.0); }},
      {"DictionaryOfTextIsNil", QStringLiteral("text"),
       [] { EXPECT_FALSE(CorePreferences::GetPrefsDictionaryValue("k").has_value()); }},
      {"BinaryOfTextIsItsBytes", QStringLiteral("zoë"),
       [] { EXPECT_EQ(CorePreferences::GetPrefsBinaryValue("k"), QStringLiteral("zoë").toUtf8()); }},
      {"DateOfNumberIsLegacySeconds", 3786912000.0,
       [] {
         const QDateTime back = CorePreferences::GetPrefsDateValue("k");
         // 3786912000 - 2082844800 is 1704067200, which is 2024-01-01 00:00 UTC; the local offset
         // then comes off, so at +01:00 the result is an hour earlier. The offset is the one in
         // force now, not the one at the stored date, and a getter that used the latter would
         // differ across a daylight saving change.
         const qint64 expected =
             (3786912000LL - 2082844800LL - QDateTime::currentDateTime().offsetFromUtc()) * 1000;
         EXPECT_EQ(back.toMSecsSinceEpoch(), expected);
       }},
      {"DateOfUnreadableTextIsNil", QStringLiteral("soon"),
       [] { EXPECT_FALSE(CorePreferences::GetPrefsDateValue("k", QDateTime::currentDateTime()).isValid()); }},
      {"TextOfBooleanIsTrue", true, [] { EXPECT_EQ(CorePreferences::GetPrefsStrValue("k"), QStringLiteral("True")); }},
      {"BooleanOfTextTrue", QStringLiteral("TRUE"), [] { EXPECT_TRUE(CorePreferences::GetPrefsBoolValue("k")); }},
  };
}

void PrintTo(const FallbackCase& c, std::ostream* os) { *os << c.name; }

class StoredValueReads : public PreferenceStoreTest, public ::testing::WithParamInterface<FallbackCase> {};

TEST_P(StoredValueReads, ConvertOrFallBack) {
  CorePreferences::Load();
  // Goes past the typed setters, which would store the kind that belongs to them.
  CorePreferences::AppSetKeyBRV(*mStore, kOwn, "k", GetParam().stored);
  GetParam().check();
}

INSTANTIATE_TEST_SUITE_P(Kinds, StoredValueReads, ::testing::ValuesIn(FallbackCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- before and after loading

using CorePreferencesTest = PreferenceStoreTest;

// Until Load has run, a getter answers with its empty value or the fallback passed in, although
// the values are already in the store. The reads after the relaunch show that the early writes
// were kept.
TEST_F(CorePreferencesTest, BeforeLoadGettersIgnoreTheStoreButWritesReachIt) {
  CorePreferences::SetPrefsValue("text", QStringLiteral("stored"));
  CorePreferences::SetPrefsValue("flag", true, false);
  CorePreferences::SetPrefsValue("number", 7.0, false);
  CorePreferences::SetPrefsBinaryValue("data", "bytes");
  CorePreferences::SetPrefsDictionaryValue("dict", Dictionary{{"a", 1}});
  const QDateTime fallback(QDate(2000, 1, 1), QTime(0, 0), QTimeZone::utc());
  CorePreferences::SetPrefsValue("date", QDateTime::currentDateTime());

  EXPECT_EQ(CorePreferences::GetPrefsStrValue("text"), QString());
  EXPECT_FALSE(CorePreferences::GetPrefsBoolValue("flag"));
  EXPECT_EQ(CorePreferences::GetPrefsNumberValue("number"), 0.0);
  EXPECT_TRUE(CorePreferences::GetPrefsBinaryValue("data").isEmpty());
  EXPECT_FALSE(CorePreferences::GetPrefsDictionaryValue("dict").has_value());
  EXPECT_EQ(CorePreferences::GetPrefsDateValue("date", fallback), fallback);
  // The forced read is how start-up reads the debug flag before loading.
  EXPECT_TRUE(CorePreferences::GetPrefsBoolValue("flag", QString(), true));
  // Forcing the read does not change the answer for a key that is not there.
  EXPECT_FALSE(CorePreferences::GetPrefsBoolValue("absent", QString(), true));

  Relaunch();
  CorePreferences::Load();
  EXPECT_EQ(CorePreferences::GetPrefsStrValue("text"), QStringLiteral("stored"));
  EXPECT_EQ(CorePreferences::GetPrefsNumberValue("number"), 7.0);
}

TEST_F(CorePreferencesTest, LoadRegistersTheDefaults) {
  int loads = 0;
  // Load calls this loader itself, so the expectation inside runs in the middle of loading and
  // fixes the order: the store must count as initialised before the list is read.
  ApplicationIdentity::SetRecentFilesLoader([&] {
    ++loads;
    EXPECT_TRUE(CorePreferences::HasInitialized());  // the list must see the store, not the defaults
  });
  CorePreferences::Load();
  EXPECT_TRUE(CorePreferences::HasInitialized());
  EXPECT_EQ(loads, 1);
  EXPECT_TRUE(CorePreferences::GetPrefsBoolValue("CheckUpdatesAtStartup"));
  EXPECT_FALSE(CorePreferences::GetPrefsBoolValue("ShowDebugMenu"));
  EXPECT_EQ(CorePreferences::GetPrefsStrValue("SoftwareUpdateLastMsg"), QStringLiteral("Not checked."));
  EXPECT_TRUE(CorePreferences::GetPrefsBoolValue("ShowWelcomeMessage"));
  EXPECT_EQ(CorePreferences::GetPrefsStrValue("RecentFiles"), QString());
  EXPECT_TRUE(CorePreferences::GetPrefsBoolValue("TextEditorRecoveryEnabled"));
  // Looked up in the store itself, so Load has to have put the value there; a registered default
  // would not be enough.
  EXPECT_EQ(CorePreferences::AppGetKeyBRV(*mStore, kOwn, "NSApplicationShowExceptions"), QVariant(true));

  // Removing a stored value brings the default back.
  CorePreferences::SetPrefsValue("SoftwareUpdateLastMsg", QStringLiteral("Checked."));
  EXPECT_EQ(CorePreferences::GetPrefsStrValue("SoftwareUpdateLastMsg"), QStringLiteral("Checked."));
  CorePreferences::SetPrefsValue("SoftwareUpdateLastMsg", QString());
  EXPECT_EQ(CorePreferences::GetPrefsStrValue("SoftwareUpdateLastMsg"), QStringLiteral("Not checked."));

  // A second Load changes nothing; registrations made after loading stay until the next launch.
  CorePreferences::SetPrefsDefaultValue("Extra", QStringLiteral("one"));
  CorePreferences::SetPrefsDefaultValue("Extra", QStringLiteral("two"));
  CorePreferences::Load();
  // Had the second Load done its work again, the loader would have run twice and "Extra" would
  // have been lost with the old table. Of two registrations for one key, the later one holds.
  EXPECT_EQ(loads, 1);
  EXPECT_EQ(CorePreferences::GetPrefsStrValue("Extra"), QStringLiteral("two"));
}

// Without a table, registering throws. A table set by hand lets "Early" in, but Load replaces that
// table, so the key is back to False afterwards. Defaults therefore have to be registered after
// Load.
TEST_F(CorePreferencesTest, RegistrationNeedsTheTableAndLoadingStartsAFreshOne) {
  EXPECT_THROW(CorePreferences::SetPrefsDefaultValue("k", 1), NilObjectException);
  CorePreferences::dPreferenceDefaults() = Dictionary();
  CorePreferences::SetPrefsDefaultValue("Early", true);
  CorePreferences::Load();
  EXPECT_FALSE(CorePreferences::GetPrefsBoolValue("Early"));
}

TEST_F(CorePreferencesTest, FirstRunDateIsStoredOnceAndKeptAcrossLaunches) {
  // One second earlier, to leave room for a date stored in whole seconds: a launch at 12:00:00.900
  // may be stored as 12:00:00, which is before the launch but after 11:59:59.900.
  const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
  CorePreferences::Load();
  const QVariant stored = CorePreferences::AppGetKeyBRV(*mStore, kOwn, CorePreferences::kFirstRunDateKey);
  ASSERT_TRUE(stored.isValid());
  const QDateTime first = CorePreferences::GetPrefsDateValue(CorePreferences::kFirstRunDateKey);
  EXPECT_GE(first, before);
  EXPECT_LE(first, QDateTime::currentDateTime());

  // A later launch keeps the first date, so the rate prompt can become due.
  CorePreferences::AppSetKeyBRV(*mStore, kOwn, CorePreferences::kFirstRunDateKey,
                                QStringLiteral("2020-01-02T03:04:05Z"));
  Relaunch();
  // Finds the key present and must leave it alone; writing the current time here would start the
  // count again at each launch.
  CorePreferences::Load();
  EXPECT_EQ(CorePreferences::GetPrefsDateValue(CorePreferences::kFirstRunDateKey),
            QDateTime(QDate(2020, 1, 2), QTime(3, 4, 5), QTimeZone::utc()));
}

// Each pair stores a value and then removes it. Text, bytes, dates and dictionaries are removed by
// passing a null, empty, invalid or absent value; a boolean or a number has no such value, so its
// last argument asks for the removal.
TEST_F(CorePreferencesTest, RemovalRules) {
  CorePreferences::Load();
  // Asks the store, because a getter gives the same answer for a missing key as for a stored False
  // or zero.
  auto present = [&](const char* key) { return CorePreferences::AppGetKeyBRV(*mStore, kOwn, key).isValid(); };
  CorePreferences::SetPrefsValue("t", QStringLiteral("x"));
  CorePreferences::SetPrefsValue("t", QString());
  CorePreferences::SetPrefsBinaryValue("b", "x");
  CorePreferences::SetPrefsBinaryValue("b", QByteArray());
  CorePreferences::SetPrefsValue("d", QDateTime::currentDateTime());
  CorePreferences::SetPrefsValue("d", QDateTime());
  CorePreferences::SetPrefsDictionaryValue("m", Dictionary{{"a", 1}});
  CorePreferences::SetPrefsDictionaryValue("m", std::nullopt);
  CorePreferences::SetPrefsValue("f", true, false);
  CorePreferences::SetPrefsValue("f", true, true);
  CorePreferences::SetPrefsValue("n", 1.0, false);
  CorePreferences::SetPrefsValue("n", 1.0, true);
  for (const char* key : {"t", "b", "d", "m", "f", "n"}) EXPECT_FALSE(present(key)) << key;
  // An empty dictionary is a value, not a removal.
  CorePreferences::SetPrefsDictionaryValue("m", Dictionary());
  EXPECT_TRUE(present("m"));
}

TEST_F(CorePreferencesTest, GlobalDomainInAnyCaseAndAMissingBundleIdentifierAddressTheSharedDomain) {
  CorePreferences::Load();
  CorePreferences::SetPrefsValue("Shared", true, false, QStringLiteral("nsGLOBALdomain"));
  EXPECT_EQ(mStore->CopyValue("Shared", PreferenceDomains::kAnyApplication), QVariant(true));
  EXPECT_FALSE(mStore->CopyValue("Shared", kOwn).isValid());
  EXPECT_TRUE(CorePreferences::GetPrefsBoolValue("Shared", QStringLiteral("NSGlobalDomain")));
  // A read without a domain stays in the application's own one and does not fall through to the
  // shared value, which is True.
  EXPECT_FALSE(CorePreferences::GetPrefsBoolValue("Shared"));

  // With no identifier, calls that name no domain go to the shared one. That is why the read of
  // "Shared" that has just given False gives True below.
  ApplicationIdentity::SetBundleIdentifier(QString());
  CorePreferences::SetPrefsValue("Orphan", QStringLiteral("x"));
  EXPECT_EQ(mStore->CopyValue("Orphan", PreferenceDomains::kAnyApplication).toString(), QStringLiteral("x"));
  EXPECT_TRUE(CorePreferences::GetPrefsBoolValue("Shared"));

  // Both survive a relaunch: the shared domain is synchronised by either name.
  ApplicationIdentity::SetBundleIdentifier(kOwn);
  Relaunch();
  EXPECT_EQ(mStore->CopyValue("Shared", PreferenceDomains::kAnyApplication), QVariant(true));
  EXPECT_EQ(mStore->CopyValue("Orphan", PreferenceDomains::kAnyApplication).toString(), QStringLiteral("x"));
}

TEST_F(CorePreferencesTest, SaveWritesTheVersionEvenBeforeLoading) {
  QCoreApplication::setApplicationVersion(QStringLiteral("3.1.4"));
  CorePreferences::Save();
  EXPECT_EQ(CorePreferences::AppGetKeyBRV(*mStore, kOwn, "LastVersion").toString(), QStringLiteral("3.1.4"));
  // An empty version removes the key instead of storing an empty text. The version belongs to the
  // whole process, so clearing it also keeps 3.1.4 out of later tests.
  QCoreApplication::setApplicationVersion(QString());
  CorePreferences::Save();
  EXPECT_FALSE(CorePreferences::AppGetKeyBRV(*mStore, kOwn, "LastVersion").isValid());
}

TEST_F(CorePreferencesTest, RawPreference) {
  try {
    // Caught by hand because EXPECT_THROW would check the type only, not the message and the error
    // number. FAIL is reached when nothing is thrown.
    MasterDict::RawPreference("k");
    FAIL() << "read before loading";
  } catch (const IOException& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("Preferences have not been initialized."));
    EXPECT_EQ(e.ErrorNumber(), 0);
  }
  CorePreferences::Load();
  // Once loaded, a missing key is an invalid value and no longer an exception.
  EXPECT_FALSE(MasterDict::RawPreference("absent").isValid());
  CorePreferences::SetPrefsValue("k", QStringLiteral("v"));
  EXPECT_EQ(MasterDict::RawPreference("k"), QVariant(QStringLiteral("v")));
}

TEST_F(CorePreferencesTest, DictionaryAsPropertyListText) {
  const QString text = CorePreferences::RBDictToNativeStr(Dictionary{{"b", 1}, {"a", QStringLiteral("<x>")}});
  // Needed for the comparison of positions: indexOf gives -1 for a missing text, so without this
  // check a lost "b" would still count as coming before "a".
  EXPECT_TRUE(text.contains(QStringLiteral("<key>b</key>")));
  EXPECT_LT(text.indexOf(QStringLiteral("<key>b</key>")), text.indexOf(QStringLiteral("<key>a</key>")));
  EXPECT_TRUE(text.contains(QStringLiteral("<string>&lt;x&gt;</string>")));
  EXPECT_THROW(CorePreferences::RBDictToNativeStr(std::nullopt), NilObjectException);
}

// A store that cannot write: both synchronisation failures are logged, nothing is raised.
class RefusingStore : public PreferenceFileDomains {
 public:
  using PreferenceFileDomains::PreferenceFileDomains;
  // Only the two synchronising calls are replaced; storing and reading values still goes through
  // PreferenceFileDomains.
  bool Synchronize(const QString&, bool, bool) override { return false; }
  bool SynchronizeAll() override { return false; }
};

TEST_F(CorePreferencesTest, FailedSynchronisationIsLoggedNotRaised) {
  CorePreferences::SetStore(std::make_shared<RefusingStore>(mFolder));
  // The log is shared by the whole process, so lines from earlier tests have to go before this one
  // looks for its own.
  GlobalMethods::ClearDebugLog();
  CorePreferences::Synchronize();
  const QStringList log = GlobalMethods::DebugLog();
  // Both lines must be there: the first failure may not keep the second synchronisation from being
  // tried.
  EXPECT_TRUE(log.contains(QStringLiteral("CFPreferencesMBS: Failed to synchronize preferences between RAM and disk.")));
  EXPECT_TRUE(log.contains(QStringLiteral("NSUserDefaultsMBS: Failed to synchronize preferences between RAM and disk.")));
  EXPECT_NO_THROW(CorePreferences::SetPrefsValue("k", QStringLiteral("v")));
}

}  // namespace
