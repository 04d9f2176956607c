/*
 * Builds the HTML pages that show converted worlds in a web browser, and the index that links
 * them. For a job, the paths and title are worked out first, then the page text is put together
 * around a fixed style and script, and one staged file writer stores it. That writer throws on
 * failure: the job's page functions turn the throw into a log entry, while the index writer lets
 * it reach its caller. A title can also be read back from a world file already on disk.
 */
#include "convert/WorldPage.h"

#include "base/ErrorText.h"
#include "base/IgnoringCase.h"
#include "base/MapText.h"
#include "base/StagedFile.h"
#include "base/Version.h"
#include "convert/BrowserFiles.h"
#include "convert/ConversionPreparation.h"
#include "gltf/GltfWorld.h"
#include "job/ConversionJob.h"
#include "light/LightStage.h"
#include "model/MapModel.h"
#include "vrml/ResourceUrl.h"

#include <zlib.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string_view>

namespace brushlight {

namespace {

// Goes over the bytes once, so the ampersand of a replacement is not escaped again, and the bytes
// of multi-byte UTF-8 characters pass unchanged. Both kinds of quote are replaced, which lets the
// result stand in an attribute as well as in text.
std::string escapeHtml(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default: out += c;
        }
    }
    return out;
}

// A file name as a relative url, safe inside an HTML attribute.
std::string fileUrl(const std::string& fileName) { return escapeHtml(resourceUrl(fileName)); }

// Commit is reached only after writeAll has succeeded, so a failed write ends in the throw with
// the staged text not committed. A file that can't be created reports the system's own error
// instead.
void writePageFile(const std::string& path, const std::string& text)
{
    StagedFile out(path);
    if (!out.created())
        throwSystemError(out.error(), "Can't create file '%s'", path.c_str());
    if (!writeAll(out.descriptor(), text.data(), text.size()) || !out.commit())
        throwError("Can't write file %s. Disk full.", path.c_str());
}

// The canvas fills the window and the bar lies over its top edge through z-index, so the bar takes
// no room from the world. The bar id must match the one worldPageText writes.
constexpr const char* kPageStyle = R"(<style>
html, body { margin: 0; height: 100%; overflow: hidden; background: #000; color: #ddd; font: 14px sans-serif }
x3d-canvas { position: absolute; inset: 0; width: 100%; height: 100%; display: block }
#bar { position: absolute; left: 0; right: 0; top: 0; z-index: 1; display: flex; flex-wrap: wrap; gap: 4px 16px;
       align-items: center; padding: 6px 10px; background: rgba(0, 0, 0, 0.6) }
#bar h1 { margin: 0; font-size: 16px }
#bar a { color: #9cf }
</style>
)";

// Lists the world's Viewpoint nodes (the scene's and those inside groups,
// transforms and switches) in the chooser once the world has loaded; the
// chosen one is bound. (X_ITE itself steps through them with Page Up and
// Page Down.) With a glTF file beside the world, the switch loads that file
// instead (it has no viewpoints: the view takes in the whole map) and back;
// the address ends in #glb while it is shown, and a page opened so starts
// with it.
constexpr const char* kPageScript = R"js(<script>
"use strict";
const canvas = document.querySelector("x3d-canvas");
const chooser = document.getElementById("viewpoints");
const viewSwitch = document.getElementById("view-switch");
const browser = X3D.getBrowser(canvas);
let found = [];
const show = async view => {
    document.body.dataset.loaded = "false";
    if (viewSwitch)
        viewSwitch.disabled = true;
    await browser.loadURL(new X3D.MFString(view === "glb" ? canvas.dataset.glb : canvas.dataset.world));
    found = [];
    const visit = nodes => {
        for (const node of nodes) {
            if (!node)
                continue;
            if (node.getNodeTypeName() === "Viewpoint")
                found.push(node);
            for (const name of ["children", "choice"]) {
                let field = null;
                try { field = node[name]; } catch (e) { }
                if (field && typeof field.length === "number")
                    visit(field);
            }
        }
    };
    visit(browser.currentScene.rootNodes);
    chooser.replaceChildren();
    found.forEach((node, index) => {
        const option = document.createElement("option");
        option.value = String(index);
        option.textContent = node.description || "Viewpoint " + (index + 1);
        chooser.appendChild(option);
    });
    chooser.parentElement.hidden = found.length === 0;
    if (found.length === 0)
        browser.viewAll(0);
    if (viewSwitch) {
        viewSwitch.textContent = view === "glb" ? "Show the world" : "Show the glTF file (faster)";
        viewSwitch.disabled = false;
    }
    document.body.dataset.view = view;
    if (viewSwitch)
        history.replaceState(null, "", view === "glb" ? "#glb" : location.pathname + location.search);
    document.body.dataset.viewpoints = String(found.length);
    document.body.dataset.loaded = "true";
};
const failed = error => console.error("The world could not be shown: " + error);
chooser.addEventListener("change", () => {
    found[Number(chooser.value)].set_bind = true;
    canvas.focus();
});
if (viewSwitch)
    viewSwitch.addEventListener("click", () => show(document.body.dataset.view === "glb" ? "world" : "glb").catch(failed));
show(viewSwitch && location.hash === "#glb" ? "glb" : "world").catch(failed);
</script>
)js";

// The world's header and its WorldInfo node come first: a title lies within
// the world's first bytes (a longer one is not looked for).
constexpr int kWorldInfoBytes = 64 * 1024;

// The quoted VRML string at the start of text, unescaped; nullopt when text
// does not start with a whole one.
std::optional<std::string> quotedString(std::string_view text)
{
    if (text.empty() || text.front() != '"')
        return std::nullopt;
    std::string out;
    for (std::size_t i = 1; i < text.size(); ++i) {
        if (text[i] == '"')
            return out;
        // The increment steps onto the escaped character, which is then kept as it is: an escaped
        // quote does not end the string, and a doubled backslash gives one. A backslash as the
        // last character leaves the string incomplete.
        if (text[i] == '\\' && ++i == text.size())
            break;
        out.push_back(text[i]);
    }
    // No closing quote was found, as when the title runs past the bytes read; no shortened title
    // is given.
    return std::nullopt;
}

std::string_view skipSpace(std::string_view text)
{
    const std::size_t start = text.find_first_not_of(" \t\r\n");
    // Text of blanks alone gives an empty view; substr with npos as its start would throw.
    return start == std::string_view::npos ? std::string_view() : text.substr(start);
}

} // namespace

std::string worldPagePath(const std::string& worldPath)
{
    std::filesystem::path path(worldPath);
    std::string name = path.filename().string();
    // Letter case is ignored and at most one ending is taken off: maps/E1.WRL.GZ gives
    // maps/E1.html. A name without a known ending is kept whole, so e1.map gives e1.map.html.
    for (const char* ending : {".wrl.gz", ".wrz", ".wrl"}) {
        const std::string_view end(ending);
        // The name must be longer than the ending. That keeps the subtraction from wrapping below
        // zero, and a file called just .wrl gives .wrl.html instead of .html.
        if (name.size() > end.size() && equalIgnoringCase(std::string_view(name).substr(name.size() - end.size()), end)) {
            name.resize(name.size() - end.size());
            break;
        }
    }
    return (path.parent_path() / (name + ".html")).string();
}

std::string worldPageText(const std::string& title, const std::string& worldFileName, const std::string& glbFileName)
{
    const std::string shown = escapeHtml(title);
    const std::string browser = std::string(kBrowserFolder) + "/";
    // The script stands after the bar and the canvas because it looks those elements up as soon as
    // it runs. An empty glTF name leaves out both the button and the data-glb attribute; the
    // script takes the missing button to mean there is nothing to switch to. The button starts
    // disabled and is enabled once the first load has finished.
    return "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
           "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
           "<meta name=\"generator\" content=\"Brushlight "
        + std::string(kVersion) + "\">\n<link rel=\"icon\" href=\"data:,\">\n<title>"
        + shown + "</title>\n<link rel=\"stylesheet\" href=\"" + browser + "x_ite.css\">\n<script src=\"" + browser
        + "x_ite.min.js\"></script>\n" + kPageStyle
        + "</head>\n<body>\n<div id=\"bar\">\n<h1>" + shown
        + "</h1>\n<label>Viewpoint <select id=\"viewpoints\"></select></label>\n"
        + (glbFileName.empty() ? std::string() : "<button id=\"view-switch\" type=\"button\" disabled>Show the glTF file (faster)</button>\n")
        + "<span id=\"help\">Drag with the mouse: up and down to walk, left and right to turn. "
          "Page Up and Page Down step through the viewpoints.</span>\n</div>\n"
          "<x3d-canvas data-world=\""
        + fileUrl(worldFileName) + (glbFileName.empty() ? std::string() : "\" data-glb=\"" + fileUrl(glbFileName))
        + "\" splashScreen=\"false\" contextMenu=\"true\" notifications=\"false\"></x3d-canvas>\n" + kPageScript
        + "</body>\n</html>\n";
}

std::string worldFileTitle(const std::string& worldPath)
{
    // gzread reads a plain file as it is.
    const gzFile file = gzopen(worldPath.c_str(), "rb");
    if (!file)
        return {};
    std::string head(kWorldInfoBytes, '\0');
    const int read = gzread(file, head.data(), kWorldInfoBytes);
    gzclose(file);
    // gzread gives -1 on an error and 0 for an empty file; both leave head empty, so no title is
    // found. After a shorter read, the zero bytes that filled the rest of the buffer are cut off.
    head.resize(read > 0 ? static_cast<std::size_t>(read) : 0);

    constexpr std::string_view kNode = "WorldInfo {";
    // Only this exact spelling, with one space before the brace, is found, and the first match
    // decides.
    const std::size_t node = head.find(kNode);
    if (node == std::string::npos)
        return {};
    std::string_view rest = skipSpace(std::string_view(head).substr(node + kNode.size()));
    constexpr std::string_view kField = "title";
    // The title must be the node's first field; after any other field the result is empty.
    if (rest.substr(0, kField.size()) != kField)
        return {};
    rest.remove_prefix(kField.size());
    // A blank must follow the field name, so a longer word that begins with title is not taken for
    // it.
    if (rest.empty() || (rest.front() != ' ' && rest.front() != '\t'))
        return {};
    return quotedString(skipSpace(rest)).value_or(std::string());
}

std::string worldFilePageText(const std::string& worldPath, const std::string& worldFileName)
{
    const std::string title = worldFileTitle(worldPath);
    return worldPageText(title.empty() ? worldFileName : title, worldFileName);
}

void writeWorldPage(ConversionJob& job)
{
    // The page takes its name from the main output file even when it shows the X3D world.
    const std::string path = worldPagePath(job.outputFileName);
    if (isDeviceTarget(job.outputFileName)) {
        job.log.beginEntry(kError)
            .appendText("No web page: the world went into '")
            .appendText(job.outputFileName)
            .appendText("', a device or FIFO, not a file a page can show.");
        return;
    }
    const char* title = job.map ? job.map->mapTitle() : nullptr;
    // The page shows the lit X3D world when the run wrote one, and offers the
    // glTF file when there is one.
    const std::string world
        = std::filesystem::path(job.doX3d ? x3dWorldPath(job.outputFileName) : job.outputFileName).filename().string();
    // Only the file name is kept, without its folder, so the page refers to its neighbours by
    // relative urls.
    const std::string glb
        = job.writesGlb() ? std::filesystem::path(glbWorldPath(job.outputFileName)).filename().string() : std::string();
    try {
        writePageFile(path, worldPageText(title ? decodeMapText(title) : decodeMapText(world), world, glb));
        job.log.beginEntry(kInfo).appendText("Web page '").appendText(path).appendText("' written.");
    } catch (const ErrorText& error) {
        job.log.beginEntry(kError).appendText(error.what());
    }
}

void writeWorldPageWithBrowser(ConversionJob& job, const std::string& browserFiles)
{
    try {
        // Thrown inside the try so that missing browser files end in the same log entry and early
        // return as a failed copy; no page is then written.
        if (browserFiles.empty())
            throwError("Can't find the X_ITE files for the web page (share/brushlight/x_ite)");
        copyBrowserFiles(browserFiles, std::filesystem::path(job.outputFileName).parent_path().string(), job.log);
    } catch (const ErrorText& error) {
        job.log.beginEntry(kError).appendText(error.what());
        return;
    }
    writeWorldPage(job);
}

std::string indexPageText(std::vector<IndexEntry> entries)
{
    // The list is this function's own copy, so sorting leaves the caller's alone. The stable sort
    // keeps equal titles in their given order: base, Arena, BASE becomes Arena, base, BASE.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const IndexEntry& a, const IndexEntry& b) { return lessIgnoringCase(a.title, b.title); });
    std::string text = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
                       "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
                       "<link rel=\"icon\" href=\"data:,\">\n<title>Converted maps</title>\n"
                       "<style>body { font: 16px sans-serif; margin: 2em } li { margin: 0.3em 0 } "
                       "span { color: #666; font-size: 14px }</style>\n"
                       "</head>\n<body>\n<h1>Converted maps</h1>\n<ul>\n";
    for (const IndexEntry& entry : entries)
        text += "<li><a href=\"" + fileUrl(entry.pageFile) + "\">" + escapeHtml(entry.title) + "</a> <span>"
            + escapeHtml(entry.mapName) + "</span></li>\n";
    text += "</ul>\n</body>\n</html>\n";
    return text;
}

void writeIndexPage(const std::string& folder, const std::vector<IndexEntry>& entries)
{
    writePageFile((std::filesystem::path(folder) / "index.html").string(), indexPageText(entries));
}

} // namespace brushlight
