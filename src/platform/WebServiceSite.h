#pragma once

#include <QString>

// The maker's web site that every web request, page and link check uses: scheme and host (and a
// port), no trailing slash. The build sets the default; a preference may name another site,
// taken only in the form https://host[:port].
namespace WebServiceSite {

// The build's site.
QString BuildDefault();

// The site to use for a stored preference value: the value itself (lower-cased host, no
// trailing slash) when it is an https address with a host and nothing but an optional port;
// otherwise the build default, with `rejected` set when a non-empty value was refused (and the
// refusal logged once per value).
QString Resolve(const QString& preferenceValue, bool* rejected = nullptr);

// The preference key that overrides the build default.
inline constexpr const char* kPreferenceKey = "WebServiceSite";

}  // namespace WebServiceSite
