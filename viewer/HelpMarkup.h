#pragma once
// What the viewer reads out of a help file's HTML: the contents and index site maps
// (.hhc, .hhk), topic titles, plain text for the search, and the keyword and
// associative-link names that topics declare. Pages come in as UTF-8 (TextDecoding.h);
// character references are decoded into UTF-8.
#include <string>
#include <vector>

namespace relaydesk::viewer {

// One entry of a site map: its name, the topics it points at (first one shown),
// and the entries nested under it.
struct SitemapEntry {
    std::string name;
    std::vector<std::string> locals;
    std::vector<SitemapEntry> children;
};

// The deepest level of a site map that keeps its own level: lists nested deeper put
// their entries at this level. Whatever walks a site map's tree may then recurse.
inline constexpr int kDeepestSitemapLevel = 64;

// The entries of a site map, nested as its lists are nested (to kDeepestSitemapLevel).
// With `latinBytesPage`, the names' Latin-1 references stand for bytes of that code
// page (see DecodeEntities).
std::vector<SitemapEntry> ParseSitemap(const std::string& html, const std::string& latinBytesPage = "");

// The text of the <title> element; empty when there is none.
std::string TopicTitle(const std::string& html);

// The text of the page's body without tags, character references decoded, runs of
// white space (no-break spaces too) as one space. Nothing of the page's head, of a
// <script> or of a <style> counts as text.
std::string SearchableText(const std::string& html);

// The values of every <param name="..." value="..."> with this name (ignoring case)
// inside the page's objects: "Keyword" for keyword links, "ALink Name" for
// associative links. A value may list several names separated by ";".
std::vector<std::string> ParamValues(const std::string& html, const std::string& paramName);

// The text with every character reference decoded: the named ones of HTML 5 and
// numeric ones ("&#1060;", "&#x42F;"). A reference that is neither stays as written.
// With `latinBytesPage` (an iconv name), a named reference to a Latin-1 character
// (U+00A0 to U+00FF, "&Egrave;") stands for that byte in this code page, as some
// authoring tools write a contents file's text: "&Egrave;&igrave;" in Windows-1251
// is "Ми".
std::string DecodeEntities(const std::string& text, const std::string& latinBytesPage = "");

// The page without its <script> elements (each leaves an empty comment), for
// showing: a script's text is neither page text nor markup.
std::string WithoutScripts(const std::string& html);

// Splits a ";"-separated list of names, dropping blanks and surrounding spaces.
std::vector<std::string> SplitNames(const std::string& list);

// Equal ignoring ASCII case.
bool SameName(const std::string& a, const std::string& b);

}  // namespace relaydesk::viewer
