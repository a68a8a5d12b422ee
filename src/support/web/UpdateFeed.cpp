/*
 * Reads the version feed of the update check, decides how its version stands to the installed one
 * and words the result for the user. Read settles the outcome in stages: a refused text, no entry
 * for the product, no version, and only then the comparison. Each early return leaves the later
 * fields empty, so the download address, notes and requirements are filled only once a version is
 * known. Message turns the outcome into a sentence, and ReleaseNotesPage wraps a notes fragment in
 * a styled page.
 */
#include "support/web/UpdateFeed.h"

#include "core/GlobalLocalization.h"
#include "core/VersionInfo.h"
#include "core/XMLData.h"
#include "core/XMLNode.h"
#include "prefs/CoreBasicUI.h"
#include "support/web/WebServices.h"

namespace {

// Everything an element holds, in order: its text and CDATA at any depth, and, with markup, the
// elements inside it written out as they stand, so an HTML fragment keeps its tags.
void AppendContent(const XMLNode& node, bool markup, QString& out) {
  // The text "New ", a b element holding "fast" and the text " mode" give "New fast mode" without
  // markup; with it the b element is written out with its tags. Output follows the order of the
  // children, so all branches append to the same string.
  for (const XMLNode& child : node.Children()) {
    switch (child.NodeType()) {
      case XMLNode::Type::Text:
      case XMLNode::Type::CData:
        out += child.Value();
        break;
      case XMLNode::Type::Element:
        // ToString already covers everything below the child; going down as well would put its
        // text in twice.
        if (markup)
          out += child.ToString();
        else
          AppendContent(child, false, out);
        break;
      default:
        break;
    }
  }
}

// An element of the entry as one text; "" when it is missing or empty.
QString ElementText(const XMLData& entry, const QString& name, bool markup = false) {
  const XMLNode node = entry.GetNode(name);
  if (node.IsNull() || node.NodeType() != XMLNode::Type::Element) return QString();
  QString text;
  AppendContent(node, markup, text);
  return text;
}

}  // namespace

UpdateFeed UpdateFeed::Read(const QString& text, const QString& installedVersion) {
  UpdateFeed feed;
  XMLData document;
  // A document type declaration never reaches the parser.
  const bool allowed = WebText::IsAcceptableFeed(text, kMaximumBytes);
  // A refused text leaves the document as it was built, so the test below asks !allowed first.
  if (allowed) document = XMLData::CreateFromString(text, false);
  // A web page (a server's or a proxy's error page) is no feed even when it parses: it lists
  // nothing, so it is read as a reply that could not be read rather than as a feed without us.
  const bool page = document.Exists() && document.GetElementName().compare(QLatin1String("html"), Qt::CaseInsensitive) == 0;
  if (!allowed || !document.Exists() || page) {
    CoreBasicUI::DebugLogBRV(QStringLiteral("Failed to parse update feed. Result returned was invalid."));
    CoreWhiteLabel::ReportWebServiceFailure(QStringLiteral("Software updates"),
                                            QStringLiteral("The response was not valid update XML."), 0);
    // The outcome is still the initial Refused here; NotListed below is for a feed that was read
    // but lacks the product.
    return feed;
  }
  const XMLData entry(document.GetNode(QStringLiteral("norvalk")));
  if (!entry.Exists()) {
    feed.outcome = Outcome::NotListed;
    return feed;
  }
  feed.version = ElementText(entry, QStringLiteral("version"));
  // Trimming serves this test alone: a version of blanks counts as missing, while the stored text
  // stays as read.
  if (feed.version.trimmed().isEmpty()) {
    feed.outcome = Outcome::NoVersion;
    return feed;
  }
  feed.downloadURL = ElementText(entry, QStringLiteral("linuxpath"));
  // Only the notes keep their markup, since ReleaseNotesPage places them in an HTML body.
  feed.releaseNotes = ElementText(entry, QStringLiteral("releasenotes"), true);
  feed.requirements = ElementText(entry, QStringLiteral("requirements_linux"));
  feed.requiredSystemVersion = ElementText(entry, QStringLiteral("requirements_linux_sysvers"));
  // The feed's version is the first argument, so -1 means the feed is the older one: a feed at 2.0
  // and an installed 2.1 give NewerInstalled. Swapping the arguments would offer older releases as
  // updates. Any result other than 0 and -1 counts as an update.
  switch (GlobalMethods::CompareVersions(feed.version, installedVersion)) {
    case 0: feed.outcome = Outcome::UpToDate; break;
    case -1: feed.outcome = Outcome::NewerInstalled; break;
    default: feed.outcome = Outcome::UpdateAvailable; break;
  }
  return feed;
}

QString UpdateFeed::Message() const {
  switch (outcome) {
    case Outcome::Refused: return QStringLiteral("The update response could not be read. Please try again later.");
    case Outcome::NotListed:
      return QStringLiteral("An update is not currently listed for this app. Please try again later.");
    case Outcome::NoVersion:
      return QStringLiteral("The update response did not contain a version. Please try again later.");
    case Outcome::UpToDate: return QStringLiteral("Norvalk is up to date.");
    case Outcome::NewerInstalled:
      return QStringLiteral("You are using a newer version than the current public release.");
    case Outcome::UpdateAvailable:
      // The version comes from the feed, so it goes through ServerTextForDisplay before it is put
      // into the sentence.
      return GlobalLocalization::LocalizeBRV(QStringLiteral("An update to version ^0 is available."),
                                             {WebText::ServerTextForDisplay(version, 64)});
  }
  return {};
}

QString UpdateFeed::ReleaseNotesPage(const QString& notes) {
  static const QString style = QStringLiteral(
      ".releasenotes{box-sizing:border-box;margin:16px 0;padding:0;width:100%;border:none;border-radius:12px;"
      "overflow:hidden;background-color:#f9f9f9;box-shadow:0 4px 8px rgba(0, 0, 0, 0.1);}\n"
      ".releasenotes table{border-collapse:collapse;width:100%;margin:0;padding:0;box-sizing:border-box;}\n"
      ".releasenotes td,.releasenotes th{font-family:'Roboto', Arial, sans-serif;font-size:0.875rem;color:#333;"
      "vertical-align:middle;padding:12px;text-align:left;white-space:normal;}\n"
      ".releasenotes table tr:first-of-type td{background-color:#cc0000;color:#fff !important;font-weight:bold;"
      "text-align:center;font-size:1.25rem;}\n"
      ".releasenotes tr:nth-child(odd){background-color:#f7f7f7;}\n"
      ".releasenotes tr:nth-child(even){background-color:#fff;}\n"
      ".releasenotes tr:hover{background-color:#ffe6e6;transition:background-color 0.3s;}\n"
      ".releasenotes td:first-child:not([colspan=\"2\"]){font-weight:600;text-align:right;white-space:nowrap;color:#666;}\n"
      ".releasenotes td:not(:first-child){white-space:normal;text-align:left;}\n"
      ".releasenotes tr:first-child td:first-child{border-top-left-radius:12px;}\n"
      ".releasenotes tr:first-child td:last-child{border-top-right-radius:12px;}\n"
      ".releasenotes tr:last-child td:first-child{border-bottom-left-radius:12px;}\n"
      ".releasenotes tr:last-child td:last-child{border-bottom-right-radius:12px;}\n"
      "@media (max-width:600px){.releasenotes td,.releasenotes{font-size:0.8rem;padding:8px;}"
      ".releasenotes table tr:first-of-type td{font-size:0.9rem;}}\n"
      ".releasenotes .requirements{font-size:1rem;background-color:#222;color:#fff;padding:16px;line-height:1.5;"
      "font-weight:400;text-wrap:normal;text-align:left;box-shadow:0 4px 8px rgba(0, 0, 0, 0.2);}\n"
      ".releasenotes .upgradenote{font-size:1rem;background-color:#888888;color:#fff;padding:16px;"
      "border-radius:0 0 8px 8px;line-height:1.5;font-weight:400;text-wrap:normal;text-align:left;"
      "box-shadow:0 4px 8px rgba(0, 0, 0, 0.2);}\n\n\n");
  // The !important in the dark rules lets the plain table, td and th selectors beat the more
  // specific .releasenotes rules: a cell's #333 text gives way to the inherited colour. The first
  // row's white text stays, being !important under a more specific selector.
  return QStringLiteral("<html><head><title>Update Available</title>") +
         QStringLiteral("<meta name='color-scheme' content='light dark'><style>") + style +
         QStringLiteral("body {font:13px -apple-system,BlinkMacSystemFont,Segoe UI,sans-serif;margin:12px;"
                        "line-height:1.5;color:CanvasText;background:Canvas;} table{width:100%;} a{color:LinkText;}") +
         QStringLiteral("@media(prefers-color-scheme:dark){table,td,th{background:transparent!important;"
                        "color:inherit!important;border-color:#555!important;}}</style>") +
         QStringLiteral("</head><body>") + notes + QStringLiteral("</body></html>");
}
