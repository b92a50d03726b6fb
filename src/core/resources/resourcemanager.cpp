#include "core/resources/resourcemanager.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <limits>
#include <system_error>
#include <utility>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include <archive.h>
#include <archive_entry.h>
#include <lzma.h>
#include <physfs.h>

#include "core/logging/logger.h"
#include "platform/os/platform.h"
#include "util/checksum.h"
#include "util/crypt.h"
#include "util/exception.h"
#include "util/string.h"

ResourceManager g_resources;

namespace fs = std::filesystem;

namespace {

// Finished downloads are reached under this prefix; it is recognised only at the start of a
// path, so no file whose path merely contains it is answered from the store.
constexpr std::string_view kDownloadsMarker = "/downloads/";
constexpr std::string_view kDownloadsDir = "/downloads";
constexpr size_t kChunk = 8192;

std::atomic<uint64_t> s_fileSystemSession{1};

const char* physfsErrorText() { return PHYSFS_getErrorByCode(PHYSFS_getLastErrorCode()); }

// PhysFS takes its state lock in nearly every call and crashes when it has not been started
// (or was stopped again): every path into it asks this first.
constexpr std::string_view kNotInitialized =
    "the resource manager is not initialized (g_resources.init was not called)";

bool fileSystemStarted() { return PHYSFS_isInit() != 0; }

// For the calls that throw on failure.
void requireFileSystem(std::string_view operation, std::string_view path)
{
    if (!fileSystemStarted())
        throw stdext::exception("unable to {} '{}': {}", operation, path, kNotInitialized);
}

// For the calls that answer false or nothing on failure: logs the reason.
bool fileSystemReady(std::string_view operation, std::string_view path)
{
    if (fileSystemStarted())
        return true;
    g_logger.error("Unable to {} '{}': {}", operation, path, kNotInitialized);
    return false;
}

bool startsWith(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

bool endsWith(std::string_view text, std::string_view suffix)
{
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// A Windows drive prefix ("C:") is refused as an absolute path on every platform: archives
// and scripts written for Windows must not reach outside their directory here either.
bool hasDrivePrefix(std::string_view text)
{
    return text.size() >= 2 && text[1] == ':' &&
           ((text[0] >= 'a' && text[0] <= 'z') || (text[0] >= 'A' && text[0] <= 'Z'));
}

// Lexically normal, "/"-separated relative path that stays inside its base, or "" when the
// path is empty, absolute or climbs out.
std::string containedRelativePath(const std::string& text)
{
    if (text.empty() || hasDrivePrefix(text))
        return {};
    const fs::path p = fs::path(text).lexically_normal();
    if (p.empty() || p.is_absolute() || p.has_root_name() || p.has_root_directory())
        return {};
    std::string out = p.generic_string();
    // Normalising can bring a drive up front ("./C:/x" becomes "C:/x"): checked again.
    if (out.empty() || out == "." || out == ".." || startsWith(out, "../") || hasDrivePrefix(out))
        return {};
    return out;
}

// Reads a whole open PhysFS file; false on an unknown or oversized length or a short read.
bool readWhole(PHYSFS_File* file, std::string& out)
{
    const PHYSFS_sint64 length = PHYSFS_fileLength(file);
    if (length < 0 || length > std::numeric_limits<int32_t>::max())
        return false;
    out.resize(static_cast<size_t>(length));
    if (length == 0)
        return true;
    return PHYSFS_readBytes(file, out.data(), out.size()) == length;
}

std::string lowerCopy(std::string text)
{
    stdext::tolower(text);
    return text;
}

// A file written into the write directory through a temporary sibling that replaces the target
// only once every byte was written and the handle closed cleanly. A failed write (a full disk,
// a size limit) therefore never leaves a truncated target behind.
class PendingFile
{
public:
    ~PendingFile() { abort(); }

    // When the file cannot be opened: stores PhysFS's error text in *error when given, else
    // logs that text alone.
    bool open(const std::string& target, std::string* error = nullptr)
    {
        m_target = target;
        const size_t slash = target.rfind('/');
        const std::string dir = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
        const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
        m_temp = fmt::format("{}.{}.{}.part", dir, name, ::getpid());
        m_file = PHYSFS_openWrite(m_temp.c_str());
        if (!m_file) {
            const char* text = physfsErrorText();
            if (error)
                *error = text;
            else
                g_logger.error(std::string_view(text));
            m_temp.clear();
            return false;
        }
        return true;
    }

    bool write(const void* bytes, size_t size)
    {
        if (size == 0)
            return true;
        const PHYSFS_sint64 wrote = PHYSFS_writeBytes(m_file, bytes, size);
        if (wrote < 0 || static_cast<size_t>(wrote) != size) {
            const PHYSFS_ErrorCode code = PHYSFS_getLastErrorCode();
            fail(code != PHYSFS_ERR_OK
                     ? std::string(PHYSFS_getErrorByCode(code))
                     : fmt::format("only {} of {} bytes written", std::max<PHYSFS_sint64>(wrote, 0), size));
            return false;
        }
        return true;
    }

    // mode: permission bits given to the file before it replaces the target (0 keeps PhysFS's).
    bool commit(mode_t mode = 0)
    {
        PHYSFS_File* file = std::exchange(m_file, nullptr);
        if (!PHYSFS_close(file)) {
            m_file = file;
            fail(physfsErrorText());
            return false;
        }
        const char* writeDir = PHYSFS_getWriteDir();
        if (!writeDir) {
            fail("no write directory");
            return false;
        }
        const fs::path base(writeDir);
        const fs::path temp = base / m_temp;
        std::error_code ec;
        if (mode)
            fs::permissions(temp, static_cast<fs::perms>(mode), fs::perm_options::replace, ec);
        if (!ec)
            fs::rename(temp, base / m_target, ec);
        if (ec) {
            fail(ec.message());
            return false;
        }
        m_temp.clear();
        return true;
    }

    void abort()
    {
        if (m_file) {
            PHYSFS_close(m_file);
            m_file = nullptr;
        }
        if (!m_temp.empty()) {
            PHYSFS_delete(m_temp.c_str());
            m_temp.clear();
        }
    }

private:
    void fail(std::string_view reason)
    {
        g_logger.error("Unable to write file '{}': {}", m_target, reason);
        abort();
    }

    std::string m_target;
    std::string m_temp;
    PHYSFS_File* m_file = nullptr;
};

} // namespace

uint64_t ResourceManager::fileSystemSession() { return s_fileSystemSession.load(std::memory_order_acquire); }

// ---------------------------------------------------------------- directories and search path

void ResourceManager::init(const char* argv0)
{
    PHYSFS_init(argv0);
    PHYSFS_permitSymbolicLinks(1);

    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec || exe.empty())
        exe = argv0 ? fs::path(argv0) : fs::path();
    m_executablePath = fs::absolute(exe); // throws std::filesystem::filesystem_error ("absolute")
}

void ResourceManager::terminate()
{
    if (fileSystemStarted())
        PHYSFS_deinit();
    s_fileSystemSession.fetch_add(1, std::memory_order_acq_rel);
}

std::string ResourceManager::getBaseDir()
{
    // The executable's directory; on Linux PhysFS takes it from /proc/self/exe as well, so
    // the recorded path gives the same answer (and lets a test stand in another executable).
    if (!m_executablePath.empty())
        return m_executablePath.parent_path().generic_string() + "/";
    const char* base = PHYSFS_getBaseDir();
    return base ? base : "";
}

bool ResourceManager::discoverWorkDir(const std::string& checkFile)
{
    if (!fileSystemReady("look for the work directory with", checkFile))
        return false;
    const std::string base = getBaseDir();
    const std::string compact = m_hooks.compactName ? m_hooks.compactName() : std::string("lumaris");
    const std::string candidates[] = {
        g_platform.getCurrentDir(), base, base + "/game_data/", base + "../", base + "../share/" + compact + "/",
    };

    for (const std::string& dir : candidates) {
        if (!PHYSFS_mount(dir.c_str(), nullptr, 0))
            continue;
        if (PHYSFS_exists(checkFile.c_str())) {
            g_logger.debug("Found work dir at '{}'", dir);
            m_workDir = dir;
            return true;
        }
        PHYSFS_unmount(dir.c_str());
    }
    return false;
}

std::string ResourceManager::getUserDir()
{
    if (!m_userDirKnown) {
        if (!fileSystemReady("find the user directory", ""))
            return {};
        const std::string compact = m_hooks.compactName ? m_hooks.compactName() : std::string("lumaris");
        std::string org = m_hooks.organizationName ? m_hooks.organizationName() : std::string();
        // PhysFS refuses an empty organization (and ignores it on Linux anyway).
        if (org.empty())
            org = compact;
        const char* dir = PHYSFS_getPrefDir(org.c_str(), compact.c_str());
        m_userDir = dir ? dir : "";
        m_userDirKnown = true;
    }
    return m_userDir;
}

bool ResourceManager::setupUserWriteDir(const std::string& appWriteDirName)
{
    if (!fileSystemReady("set up the write directory", appWriteDirName))
        return false;
    if (!m_userDirOverride.empty()) {
        std::error_code ec;
        const fs::path absolute = fs::absolute(m_userDirOverride, ec);
        if (ec) {
            g_logger.error("Unable to resolve user directory '{}': {}", m_userDirOverride, ec.message());
            return false;
        }
        const std::string generic = absolute.generic_string();
        fs::create_directories(absolute, ec);
        if (ec) {
            g_logger.error("Unable to create user directory '{}': {}", generic, ec.message());
            return false;
        }
        return setWriteDir(generic, false);
    }

    const std::string userDir = getUserDir();
    const std::string dir = userDir + appWriteDirName;
    if (PHYSFS_setWriteDir(dir.c_str()))
        return setWriteDir(dir, false);
    if (PHYSFS_setWriteDir(userDir.c_str()) && PHYSFS_mkdir(appWriteDirName.c_str()))
        return setWriteDir(dir, false);
    g_logger.error("Unable to create write directory '{}': {}", dir, physfsErrorText());
    return false;
}

bool ResourceManager::setWriteDir(const std::string& path, bool /*create*/)
{
    if (!fileSystemReady("set write directory", path))
        return false;
    if (!PHYSFS_setWriteDir(path.c_str())) {
        g_logger.error("Unable to set write directory '{}': {}", path, physfsErrorText());
        return false;
    }
    if (!m_writeDir.empty())
        removeSearchPath(m_writeDir);
    m_writeDir = path;
    if (!addSearchPath(path, false))
        g_logger.error("Unable to add write '{}' directory to search path", path);
    return true;
}

bool ResourceManager::addSearchPath(const std::string& path, bool pushFront)
{
    if (!fileSystemReady("add search path", path))
        return false;
    std::string saved = path;
    const int append = pushFront ? 0 : 1;
    if (!PHYSFS_mount(path.c_str(), nullptr, append)) {
        bool found = false;
        for (const std::string& s : m_searchPaths) {
            const std::string joined = s + path;
            if (PHYSFS_mount(joined.c_str(), nullptr, append)) {
                saved = joined;
                found = true;
                break;
            }
        }
        if (!found)
            return false;
    }
    if (pushFront)
        m_searchPaths.push_front(saved);
    else
        m_searchPaths.push_back(saved);
    return true;
}

bool ResourceManager::removeSearchPath(const std::string& path)
{
    if (!fileSystemReady("remove search path", path))
        return false;
    if (!PHYSFS_unmount(path.c_str()))
        return false;
    const auto it = std::find(m_searchPaths.begin(), m_searchPaths.end(), path);
    if (it != m_searchPaths.end())
        m_searchPaths.erase(it);
    return true;
}

// ---------------------------------------------------------------- paths and file access

std::string ResourceManager::scriptDir()
{
    return m_hooks.currentScriptDir ? m_hooks.currentScriptDir() : std::string();
}

std::string ResourceManager::resolvePath(std::string_view path)
{
    std::string out;
    if (!path.empty() && path.front() == '/') {
        out.assign(path);
    } else if (m_hooks.drawPoolSelected && m_hooks.drawPoolSelected()) {
        out.reserve(path.size() + 1);
        out += '/';
        out += path;
    } else {
        const std::string dir = scriptDir();
        out.reserve(dir.size() + path.size() + 2);
        out += '/';
        out += dir;
        out += '/';
        out += path;
    }
    if (out.find("//") != std::string::npos)
        stdext::replace_all(out, "//", "/");
    return out;
}

DownloadedFilePtr ResourceManager::lookupDownload(std::string_view name)
{
    if (!name.empty() && name.front() == '/')
        name.remove_prefix(1);
    if (!m_hooks.downloadLookup)
        return nullptr;
    return m_hooks.downloadLookup(std::string(name));
}

bool ResourceManager::fileExists(const std::string& path)
{
    if (startsWith(path, kDownloadsMarker))
        return lookupDownload(std::string_view(path).substr(kDownloadsDir.size())) != nullptr;
    if (!fileSystemReady("look for file", path))
        return false;
    return PHYSFS_exists(resolvePath(path).c_str()) && !directoryExists(path);
}

bool ResourceManager::directoryExists(const std::string& path)
{
    if (path == kDownloadsDir)
        return true;
    if (!fileSystemReady("look for directory", path))
        return false;
    PHYSFS_Stat st;
    return PHYSFS_stat(resolvePath(path).c_str(), &st) && st.filetype == PHYSFS_FILETYPE_DIRECTORY;
}

std::string ResourceManager::validateWorkDirPath(const std::string& path)
{
    return containedRelativePath(normalizePath(path));
}

bool ResourceManager::fileExistsInWorkDir(const std::string& path)
{
    const std::string rel = validateWorkDirPath(path);
    if (rel.empty() || m_workDir.empty())
        return false;
    std::error_code ec;
    return fs::is_regular_file(fs::path(m_workDir) / rel, ec);
}

std::string ResourceManager::getRealDir(const std::string& path)
{
    if (!fileSystemReady("find the directory of", path))
        return {};
    const char* dir = PHYSFS_getRealDir(resolvePath(path).c_str());
    return dir ? dir : "";
}

std::string ResourceManager::getRealPath(const std::string& path) { return getRealDir(path) + "/" + path; }

std::string ResourceManager::getFileName(const std::string& path)
{
    const size_t sep = path.find_last_of("/\\");
    if (sep != std::string::npos)
        return path.substr(sep + 1);
    if (hasDrivePrefix(path))
        return path.substr(2);
    return path;
}

int64_t ResourceManager::getFileTime(const std::string& path)
{
    return g_platform.getFileModificationTime(getRealPath(path));
}

bool ResourceManager::isFileType(std::string_view name, std::string_view type)
{
    return name.size() > type.size() && name[name.size() - type.size() - 1] == '.' && endsWith(name, type);
}

std::string ResourceManager::guessFilePath(const std::string& name, std::string_view type)
{
    if (isFileType(name, type))
        return name;
    std::string out;
    out.reserve(name.size() + type.size() + 1);
    out += name;
    out += '.';
    out += type;
    return out;
}

std::string ResourceManager::readFileContents(const std::string& path)
{
    const std::string resolved = resolvePath(path);
    if (startsWith(resolved, kDownloadsMarker)) {
        if (const DownloadedFilePtr download = lookupDownload(std::string_view(resolved).substr(kDownloadsDir.size())))
            return *download;
    }

    requireFileSystem("open file", resolved);
    PHYSFS_File* file = PHYSFS_openRead(resolved.c_str());
    if (!file)
        throw stdext::exception("unable to open file '{}': {}", resolved, physfsErrorText());

    // A length PhysFS cannot tell, one beyond 2 GiB, or a read that delivers fewer bytes
    // than the length is an error: a caller must never get a text padded with zeros.
    std::string contents;
    const bool ok = readWhole(file, contents);
    const std::string error = ok ? std::string() : physfsErrorText();
    PHYSFS_close(file);
    if (!ok)
        throw stdext::exception("unable to read file '{}': {}", resolved, error);
    return contents;
}

std::string ResourceManager::readFileContentsFromWorkDir(const std::string& path)
{
    const std::string rel = validateWorkDirPath(path);
    if (rel.empty())
        throw stdext::exception("invalid workdir file path '{}'", path);
    const fs::path full = fs::path(m_workDir) / rel;

    std::ifstream in(full, std::ios::binary);
    if (!in)
        throw stdext::exception("unable to open workdir file '{}'", full.generic_string());
    std::string contents((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad())
        throw stdext::exception("unable to read workdir file '{}'", full.generic_string());
    return contents;
}

void ResourceManager::readFileStream(const std::string& path, std::iostream& out)
{
    const std::string contents = readFileContents(path);
    out.clear();
    if (!contents.empty()) {
        out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
        out.seekg(0, std::ios::beg);
    } else {
        out.setstate(std::ios::eofbit);
    }
}

FileStreamPtr ResourceManager::openFile(const std::string& path)
{
    const std::string resolved = resolvePath(path);
    requireFileSystem("open file", resolved);
    PHYSFS_File* file = PHYSFS_openRead(resolved.c_str());
    if (!file)
        throw stdext::exception("unable to open file '{}': {}", resolved, physfsErrorText());
    return std::make_shared<FileStream>(resolved, file, false);
}

FileStreamPtr ResourceManager::createFile(const std::string& name)
{
    requireFileSystem("create file", name);
    PHYSFS_File* file = PHYSFS_openWrite(name.c_str());
    if (!file)
        throw stdext::exception("failed to create file '{}': {}", name, physfsErrorText());
    return std::make_shared<FileStream>(name, file, true);
}

bool ResourceManager::makeDir(const std::string& name)
{
    if (!fileSystemReady("create directory", name))
        return false;
    return PHYSFS_mkdir(name.c_str()) != 0;
}

bool ResourceManager::deleteFile(const std::string& path)
{
    if (!fileSystemReady("delete file", path))
        return false;
    return PHYSFS_delete(resolvePath(path).c_str()) != 0;
}

bool ResourceManager::makeDirectories(const std::string& directory)
{
    // Levels are looked for in the write directory itself: a directory of the same name in
    // another search-path element (the work directory, a package) does not make it exist
    // where the file is about to be written.
    if (!fileSystemReady("create directory", directory))
        return false;
    const char* writeDir = PHYSFS_getWriteDir();
    std::string prefix;
    for (const std::string& element : stdext::split(directory, "/\\")) {
        if (element == ".")
            continue;
        if (!prefix.empty())
            prefix += '/';
        prefix += element;

        std::error_code ec;
        const fs::file_status st = writeDir ? fs::status(fs::path(writeDir) / prefix, ec) : fs::file_status();
        if (writeDir && fs::exists(st)) {
            if (!fs::is_directory(st)) {
                g_logger.error("Unable to create directory '{}': path is a file", prefix);
                return false;
            }
            continue;
        }
        if (!PHYSFS_mkdir(prefix.c_str())) {
            g_logger.error("Unable to create directory '{}': {}", prefix, physfsErrorText());
            return false;
        }
    }
    return true;
}

bool ResourceManager::writeFileBuffer(const std::string& name, const void* bytes, uint32_t size, bool createParents)
{
    const std::string target = normalizePath(name);
    if (target.empty() || target.back() == '/') {
        g_logger.error("Unable to write file '{}': invalid file name", name);
        return false;
    }
    if (!fileSystemReady("write file", target))
        return false;
    if (createParents) {
        const size_t slash = target.rfind('/');
        if (slash != std::string::npos && !makeDirectories(target.substr(0, slash)))
            return false;
    }
    PendingFile file;
    if (!file.open(target))
        return false;
    return file.write(bytes, size) && file.commit();
}

bool ResourceManager::writeFileContents(const std::string& name, const std::string& contents)
{
    if (contents.size() > std::numeric_limits<uint32_t>::max()) {
        g_logger.error("Unable to write file '{}': too large", name);
        return false;
    }
    return writeFileBuffer(name, contents.data(), static_cast<uint32_t>(contents.size()), false);
}

void ResourceManager::restoreWriteDir(const std::string& saved)
{
    if (!saved.empty()) {
        setWriteDir(saved, false);
    } else {
        // There was no write directory before: take the borrowed one away again.
        PHYSFS_setWriteDir(nullptr);
        if (!m_writeDir.empty())
            removeSearchPath(m_writeDir);
        m_writeDir.clear();
    }
    addSearchPath(m_workDir, true);
}

template<typename F>
bool ResourceManager::withWorkDirAsWriteDir(F&& body)
{
    const std::string saved = m_writeDir;
    if (!setWriteDir(m_workDir, false))
        return false;
    const bool result = body();
    restoreWriteDir(saved);
    return result;
}

bool ResourceManager::writeFileContentsToWorkDir(const std::string& name, const std::string& contents)
{
    if (contents.size() > std::numeric_limits<uint32_t>::max())
        return false;
    return withWorkDirAsWriteDir(
        [&] { return writeFileBuffer(name, contents.data(), static_cast<uint32_t>(contents.size()), true); });
}

std::vector<std::string> ResourceManager::listDirectoryFiles(const std::string& directory, bool fullPath, bool raw,
                                                             bool recursive)
{
    std::vector<std::string> files;
    const std::string base = raw ? directory : resolvePath(directory);
    if (!fileSystemReady("list directory", base))
        return files;
    char** names = PHYSFS_enumerateFiles(base.c_str());
    if (!names)
        return files;

    for (char** it = names; *it; ++it) {
        std::string entry = *it;
        if (fullPath)
            entry = base == "/" ? "/" + entry : base + "/" + entry;
        if (recursive && directoryExists("/" + entry)) {
            std::vector<std::string> sub = listDirectoryFiles(entry, fullPath, raw, recursive);
            files.insert(files.end(), std::make_move_iterator(sub.begin()), std::make_move_iterator(sub.end()));
        } else {
            files.push_back(std::move(entry));
        }
    }
    PHYSFS_freeList(names);

    // std::string compares its bytes as unsigned char: byte order, "B.txt" before "a.txt".
    std::stable_sort(files.begin(), files.end());
    return files;
}

// ---------------------------------------------------------------- packages and native listing

void ResourceManager::searchAndAddPackages(const std::string& packagesDir, const std::string& packageExt)
{
    const std::vector<std::string> names = listDirectoryFiles(packagesDir, false, false, false);
    // The package lies in the packages directory inside the mount that provides it, so that
    // directory's path below the mount is part of the native path (for "/" it is empty).
    std::string below = resolvePath(packagesDir);
    while (!below.empty() && below.back() == '/')
        below.pop_back();
    for (auto it = names.rbegin(); it != names.rend(); ++it) {
        if (!endsWith(*it, packageExt))
            continue;
        const std::string package = getRealDir(packagesDir) + below + "/" + *it;
        if (!addSearchPath(package, true))
            g_logger.error("Unable to read package '{}': {}", package, physfsErrorText());
    }
}

std::vector<std::string> ResourceManager::getDirectoryFiles(const std::string& directory, bool namesOnly,
                                                            bool recursive)
{
    if (!fs::exists(fs::path(directory)))
        return {};
    return walkDirectory(directory, namesOnly, recursive);
}

std::vector<std::string> ResourceManager::walkDirectory(const fs::path& directory, bool namesOnly, bool recursive)
{
    // The listed directory becomes readable through the virtual file system, but at the back
    // of the search path: a listed folder must never shadow init.lua, module scripts or data
    // of the work directory and packages.
    addSearchPath(directory.generic_string(), false);

    std::vector<std::string> files;
    for (const fs::directory_entry& entry : fs::directory_iterator(directory)) {
        std::error_code ec;
        const fs::file_status st = fs::status(entry.path(), ec);
        if (ec && ec != std::errc::no_such_file_or_directory)
            throw fs::filesystem_error("status", entry.path(), ec);
        if (recursive && !ec && fs::is_directory(st)) {
            std::vector<std::string> sub = walkDirectory(entry.path(), namesOnly, recursive);
            files.insert(files.end(), std::make_move_iterator(sub.begin()), std::make_move_iterator(sub.end()));
        } else if (namesOnly) {
            files.push_back(entry.path().filename().generic_string());
        } else {
            files.push_back(entry.path().generic_string());
        }
    }
    return files;
}

// ---------------------------------------------------------------- downloads and archives

std::string ResourceManager::normalizePath(std::string_view path)
{
    std::string out(path);
    std::replace(out.begin(), out.end(), '\\', '/');
    const size_t first = out.find_first_not_of('/');
    out.erase(0, first == std::string::npos ? out.size() : first);
    return out;
}

DownloadedFilePtr ResourceManager::getDownloadedFile(const std::string& name)
{
    std::string n = normalizePath(name);
    if (startsWith(n, "downloads/"))
        n.erase(0, 10);
    return lookupDownload(n);
}

bool ResourceManager::writeDownloadedFile(const std::string& name, const std::string& destination, bool decompress)
{
    const DownloadedFilePtr download = getDownloadedFile(name);
    if (!download) {
        g_logger.error("Cannot find downloaded file '{}'", name);
        return false;
    }
    std::string decoded;
    const std::string* bytes = download.get();
    if (decompress) {
        if (!decompressLzma(*download, decoded))
            return false;
        bytes = &decoded;
    }
    if (bytes->size() > std::numeric_limits<uint32_t>::max())
        return false;
    return writeFileBuffer(normalizePath(destination), bytes->data(), static_cast<uint32_t>(bytes->size()), true);
}

bool ResourceManager::writeDownloadedFileToWorkDir(const std::string& name, const std::string& destination,
                                                   bool decompress)
{
    return withWorkDirAsWriteDir([&] { return writeDownloadedFile(name, destination, decompress); });
}

bool ResourceManager::decompressLzma(std::string_view input, std::string& output, uint64_t outputLimit)
{
    // The decoder's memory is limited too: a crafted header may ask for a dictionary of
    // gigabytes before a single byte is produced.
    lzma_stream strm = LZMA_STREAM_INIT;
    lzma_ret ret = lzma_auto_decoder(&strm, MaxLzmaDecoderMemory, 0);
    if (ret != LZMA_OK) {
        g_logger.error("Unable to initialize LZMA decoder: {}", static_cast<int>(ret));
        return false;
    }

    output.clear();
    strm.next_in = reinterpret_cast<const uint8_t*>(input.data());
    strm.avail_in = input.size();
    uint8_t window[kChunk];
    for (;;) {
        strm.next_out = window;
        strm.avail_out = sizeof(window);
        ret = lzma_code(&strm, LZMA_FINISH);
        if (ret != LZMA_OK && ret != LZMA_STREAM_END) {
            lzma_end(&strm);
            g_logger.error("LZMA decompression failed: {}", static_cast<int>(ret));
            return false;
        }
        const size_t produced = sizeof(window) - strm.avail_out;
        if (output.size() + produced > outputLimit) {
            lzma_end(&strm);
            g_logger.error("LZMA decompression output exceeded limit ({} bytes)", outputLimit);
            return false;
        }
        output.append(reinterpret_cast<const char*>(window), produced);
        if (ret == LZMA_STREAM_END) {
            lzma_end(&strm);
            return true;
        }
    }
}

std::string ResourceManager::resolveArchiveEntryPath(std::string entryPath, std::string prefix, bool strip)
{
    std::replace(entryPath.begin(), entryPath.end(), '\\', '/');
    std::replace(prefix.begin(), prefix.end(), '\\', '/');
    while (entryPath.size() >= 2 && startsWith(entryPath, "./"))
        entryPath.erase(0, 2);
    prefix.erase(0, std::min(prefix.find_first_not_of('/'), prefix.size()));

    if (!prefix.empty() && prefix.back() != '/') {
        const size_t slash = prefix.rfind('/');
        const std::string_view last = std::string_view(prefix).substr(slash == std::string::npos ? 0 : slash + 1);
        const bool hasExtension = last != "." && last != ".." && last.find('.', 1) != std::string_view::npos;
        if (!hasExtension)
            prefix += '/';
    }

    std::string result;
    if (!prefix.empty()) {
        size_t pos = entryPath.find(prefix);
        while (pos != std::string::npos && pos != 0 && entryPath[pos - 1] != '/')
            pos = entryPath.find(prefix, pos + 1);
        if (pos == std::string::npos)
            return {};
        result = entryPath.substr(strip ? pos + prefix.size() : pos);
    } else {
        result = entryPath;
        if (strip) {
            const size_t slash = result.find('/');
            if (slash != std::string::npos)
                result.erase(0, slash + 1);
        }
    }
    if (result.empty())
        return {};

    // Entries must land inside the destination: absolute names, drive prefixes and ".."
    // climbing out of it are refused. A name that still ends with "/" names a directory.
    std::string normal = containedRelativePath(result);
    if (!normal.empty() && normal.back() == '/')
        return {};
    return normal;
}

bool ResourceManager::extractDownloadedArchive(const std::string& name, const std::string& destination,
                                               const std::string& prefix, bool strip)
{
    const DownloadedFilePtr download = getDownloadedFile(name);
    if (!download) {
        g_logger.error("Cannot find downloaded archive '{}'", name);
        return false;
    }
    if (download->empty()) {
        g_logger.error("Downloaded archive '{}' is empty", name);
        return false;
    }
    if (!fileSystemReady("extract archive", name))
        return false;

    struct archive* a = archive_read_new();
    if (!a) {
        g_logger.error("Unable to initialize archive reader for '{}'", name);
        return false;
    }
    struct ReaderGuard
    {
        struct archive* a;
        ~ReaderGuard() { archive_read_free(a); }
    } guard{a};

    archive_read_support_format_zip(a);
    archive_read_support_format_rar(a);
    archive_read_support_format_rar5(a);
    archive_read_support_filter_all(a);
    if (archive_read_open_memory(a, download->data(), download->size()) != ARCHIVE_OK) {
        const char* err = archive_error_string(a);
        g_logger.error("Unable to open downloaded archive '{}': {}", name, err ? err : "");
        return false;
    }

    std::string dest = normalizePath(destination);
    if (!dest.empty() && dest.back() != '/')
        dest += '/';

    size_t written = 0;
    std::vector<char> chunk(kChunk);
    for (;;) {
        struct archive_entry* entry = nullptr;
        const int r = archive_read_next_header(a, &entry);
        if (r == ARCHIVE_EOF)
            return written > 0;
        if (r != ARCHIVE_OK) {
            const char* err = archive_error_string(a);
            g_logger.error("Unable to read archive '{}': {}", name, err ? err : "");
            return false;
        }

        const char* utf8 = archive_entry_pathname_utf8(entry);
        const char* plain = utf8 && *utf8 ? utf8 : archive_entry_pathname(entry);
        const std::string entryPath = plain ? plain : "";
        const bool isDirectory = endsWith(entryPath, "/") || endsWith(entryPath, "\\") ||
                                 archive_entry_filetype(entry) == AE_IFDIR;
        const std::string target = resolveArchiveEntryPath(entryPath, prefix, strip);
        if (isDirectory || target.empty()) {
            archive_read_data_skip(a);
            continue;
        }

        const std::string outPath = dest + target;
        const size_t slash = outPath.rfind('/');
        if (slash != std::string::npos && !makeDirectories(outPath.substr(0, slash)))
            return false;

        // Streamed to disk piece by piece with a cap, so a crafted entry can fill neither
        // memory nor the disk beyond the limit.
        PendingFile file;
        if (!file.open(outPath))
            return false;
        uint64_t total = 0;
        for (;;) {
            const la_ssize_t n = archive_read_data(a, chunk.data(), chunk.size());
            if (n < 0) {
                const char* err = archive_error_string(a);
                g_logger.error("Unable to read archive entry '{}' from '{}': {}", entryPath, name, err ? err : "");
                return false;
            }
            if (n == 0)
                break;
            total += static_cast<uint64_t>(n);
            if (total > m_archiveEntryLimit) {
                g_logger.error("Archive entry '{}' in '{}' exceeds the size limit ({} bytes)", entryPath, name,
                               m_archiveEntryLimit);
                return false;
            }
            if (!file.write(chunk.data(), static_cast<size_t>(n)))
                return false;
        }
        if (!file.commit())
            return false;
        ++written;
    }
}

bool ResourceManager::extractDownloadedArchiveToWorkDir(const std::string& name, const std::string& destination,
                                                        const std::string& prefix, bool strip)
{
    return withWorkDirAsWriteDir([&] { return extractDownloadedArchive(name, destination, prefix, strip); });
}

std::string ResourceManager::createArchive(const std::map<std::string, std::string>&) { return {}; }

std::map<std::string, std::string> ResourceManager::decompressArchive(const std::string&) { return {}; }

// ---------------------------------------------------------------- checksums and updates

std::string ResourceManager::fileChecksum(const std::string& path)
{
    if (const auto it = m_checksumCache.find(path); it != m_checksumCache.end())
        return it->second;
    if (!fileSystemReady("read file", path))
        return {};

    PHYSFS_File* file = PHYSFS_openRead(path.c_str());
    if (!file)
        return {};
    std::string contents;
    const bool ok = readWhole(file, contents);
    PHYSFS_close(file);
    if (!ok)
        return {}; // a short read is no checksum of the file, and is not cached

    std::string checksum = g_crypt.crc32(contents, false);
    m_checksumCache.emplace(path, checksum);
    return checksum;
}

std::string ResourceManager::selfChecksum()
{
    if (!m_selfChecksum.empty())
        return m_selfChecksum;
    std::ifstream in(m_executablePath, std::ios::binary);
    if (!in)
        return {};
    // In blocks: an executable can be hundreds of megabytes (a debug build), which neither
    // needs a copy in memory nor a read character by character (a minute under the sanitizers).
    std::vector<char> block(size_t(1) << 20);
    uint32_t crc = stdext::crc32(nullptr, 0);
    while (in) {
        in.read(block.data(), static_cast<std::streamsize>(block.size()));
        crc = stdext::crc32(crc, reinterpret_cast<const uint8_t*>(block.data()), static_cast<size_t>(in.gcount()));
    }
    if (in.bad())
        return {};
    // Written as g_crypt.crc32(contents, false) writes it.
    m_selfChecksum = fmt::format("{:x}", crc);
    return m_selfChecksum;
}

std::map<std::string, std::string> ResourceManager::filesChecksums(const std::vector<std::string>& paths)
{
    std::map<std::string, std::string> result;
    if (!fileSystemReady("read files", paths.empty() ? std::string("/") : paths.front()))
        return result;
    static const std::vector<std::string> root{"/"};
    std::string contents;
    for (std::string path : paths.empty() ? root : paths) {
        if (path.empty())
            continue;
        if (path.front() != '/')
            path.insert(0, 1, '/');
        if (!PHYSFS_exists(path.c_str()))
            continue;

        const std::vector<std::string> files = directoryExists(path) ? listDirectoryFiles(path, true, false, true)
                                                                     : std::vector<std::string>{path};
        for (const std::string& file : files) {
            if (result.contains(file))
                continue;
            PHYSFS_File* handle = PHYSFS_openRead(file.c_str());
            if (!handle)
                continue;
            const bool ok = readWhole(handle, contents);
            PHYSFS_close(handle);
            if (ok)
                result.emplace(file, g_crypt.crc32(contents, false));
        }
    }
    return result;
}

std::string ResourceManager::fileSha256(const std::string& path)
{
    try {
        return g_crypt.sha256(readFileContents(path));
    } catch (const stdext::exception& e) {
        g_logger.debug("Unable to read '{}' for SHA-256: {}", path, e.what());
        return {};
    }
}

std::string ResourceManager::fileSha256InWorkDir(const std::string& path)
{
    try {
        return g_crypt.sha256(readFileContentsFromWorkDir(path));
    } catch (const stdext::exception& e) {
        g_logger.debug("Unable to read workdir file '{}' for SHA-256: {}", path, e.what());
        return {};
    }
}

void ResourceManager::updateFiles(const std::set<std::string>& paths,
                                  const std::map<std::string, std::string>& expectedSha256)
{
    g_logger.info("Updating client, {} files", paths.size());
    const bool ok = withWorkDirAsWriteDir([&] {
        for (const std::string& original : paths) {
            std::string path = original;
            if (path.size() > 1 && path.front() == '/')
                path.erase(0, 1);
            if (path.empty())
                continue;

            const DownloadedFilePtr download = lookupDownload(path);
            if (!download) {
                g_logger.error("Cannot find file: {} in downloads", path);
                continue;
            }
            // A download whose digest differs from the one the update list promised is
            // damaged or forged: it must not replace a file that runs at the next start.
            if (const auto it = expectedSha256.find(original); it != expectedSha256.end() && !it->second.empty()) {
                if (g_crypt.sha256(*download) != lowerCopy(it->second)) {
                    g_logger.error("Checksum mismatch for file: {}", path);
                    continue;
                }
            }
            if (download->size() > std::numeric_limits<uint32_t>::max() ||
                !writeFileBuffer(path, download->data(), static_cast<uint32_t>(download->size()), true))
                g_logger.error("Cannot write file: {}", path);
        }
        return true;
    });
    if (!ok)
        g_logger.error("Cannot update client files: the work directory cannot be written");
}

bool ResourceManager::writeNewExecutable(const std::string& name, const std::string& expectedSha256, std::string& error)
{
    const DownloadedFilePtr download = lookupDownload(name);
    if (!download) {
        error = fmt::format("Cannot find executable: {} in downloads", name);
        return false;
    }
    if (!expectedSha256.empty() && g_crypt.sha256(*download) != lowerCopy(expectedSha256)) {
        error = fmt::format("Executable checksum mismatch: {}", name);
        return false;
    }

    const std::string newName = fmt::format(
        "{}-{}{}", m_executablePath.stem().string(),
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count(),
        m_executablePath.extension().string());

    bool written = false;
    withWorkDirAsWriteDir([&] {
        g_logger.info("Updating binary file: {}", newName);
        // Written whole under a temporary name and renamed into place only when complete:
        // the launcher check must never find (and start) a truncated executable.
        PendingFile file;
        std::string openError;
        if (!file.open(newName, &openError)) {
            error = fmt::format("Can't open {} for writing: {}", newName, openError);
            return false;
        }
        if (!file.write(download->data(), download->size()) || !file.commit(0755)) {
            error = fmt::format("Can't write {}", newName);
            return false;
        }
        written = true;
        return true;
    });
    if (!written && error.empty())
        error = fmt::format("Can't open {} for writing: the work directory cannot be written", newName);
    return written;
}

void ResourceManager::updateExecutable(std::string name, const std::string& expectedSha256)
{
    if (name.size() <= 2) {
        g_logger.fatal("Invalid executable name");
        return;
    }
    if (name.front() == '/')
        name.erase(0, 1);
    std::string error;
    if (!writeNewExecutable(name, expectedSha256, error))
        g_logger.fatal(std::string_view(error));
}

std::string ResourceManager::executableFamilyName(const fs::path& file)
{
    std::string stem = file.stem().string();
    if (const size_t dash = stem.find('-'); dash != std::string::npos)
        stem.erase(dash);
    stdext::tolower(stem);
    return stem;
}

bool ResourceManager::launcherCheck(const std::vector<std::string>& args)
{
    const fs::path exe = m_executablePath;
    const std::string family = executableFamilyName(exe);
    const std::string extension = exe.extension().string();
    const fs::path dir = exe.parent_path();

    std::error_code ec;
    (void)fs::status(dir, ec);
    if (ec)
        return false;

    // Another copy is trusted only when it is a regular executable file of this user that no
    // one else can have written.
    const auto qualifies = [&](const fs::directory_entry& entry) {
        const fs::path& p = entry.path();
        if (executableFamilyName(p) != family || p.extension().string() != extension)
            return false;
        struct stat st;
        if (::stat(p.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
            return false;
        return st.st_uid == ::geteuid() && (st.st_mode & S_IXUSR) && !(st.st_mode & (S_IWGRP | S_IWOTH));
    };
    const auto sameFile = [](const fs::path& a, const fs::path& b) {
        std::error_code e;
        return a == b || fs::equivalent(a, b, e);
    };

    fs::path best = exe;
    fs::file_time_type bestTime = fs::last_write_time(exe, ec);
    if (ec)
        bestTime = fs::file_time_type::min();

    {
        fs::directory_iterator it(dir, ec), end;
        if (ec)
            return false;
        for (; it != end; it.increment(ec)) {
            if (ec)
                return false;
            if (!qualifies(*it) || sameFile(it->path(), exe))
                continue;
            std::error_code te;
            const fs::file_time_type t = fs::last_write_time(it->path(), te);
            if (!te && t > bestTime) {
                best = it->path();
                bestTime = t;
            }
        }
        if (ec)
            return false;
    }

    const bool newer = !sameFile(best, exe);
    // The new copy must be running before anything is deleted: a failed start leaves every
    // copy in place and the program starts normally.
    // The new copy gets the same arguments; the old program path (args[0]) is not one of them.
    const std::vector<std::string> forwarded(args.empty() ? args.end() : args.begin() + 1, args.end());
    if (newer && !g_platform.spawnProcess(best.string(), forwarded)) {
        g_logger.error("Unable to start the updated executable '{}'", best.generic_string());
        return false;
    }

    // Older copies go. The running executable itself stays: Linux would let it be unlinked
    // while it runs, which would take away the program the user starts.
    fs::directory_iterator it(dir, ec), end;
    if (!ec) {
        std::vector<fs::path> older;
        for (; it != end; it.increment(ec)) {
            if (ec)
                break;
            if (qualifies(*it) && !sameFile(it->path(), best) && !sameFile(it->path(), exe))
                older.push_back(it->path());
        }
        for (const fs::path& p : older) {
            std::error_code re;
            fs::remove(p, re);
        }
    }
    return newer;
}
