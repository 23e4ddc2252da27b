/*
 * Walks from a base folder down a relative path, makes what is missing, and hands back the last
 * folder as an open handle once each level has passed its checks. Each level is opened first and
 * then examined through that handle, so the checks and the handle concern the same object. Below
 * the base, folderProblem looks at the attributes before it passes on to securityProblem, which
 * reads the owner and the access list. An empty problem string means success throughout, and the
 * first problem found ends the walk.
 */
#include "win32_private_folder.hpp"

#include <aclapi.h>
#include <sddl.h>

#include <memory>
#include <utility>
#include <vector>

#include "wide_text.hpp"
#include "win32_error.hpp"

namespace dm::win32 {
namespace {

// The code comes in as an argument, read by the caller beforehand, so the text conversions here
// cannot overwrite the thread's last error.
std::string systemProblem(const std::wstring& path, DWORD code) {
    return wideToUtf8(path) + ": " + systemTextOf(code);
}

// The SID of the process's user.
std::vector<unsigned char> userSid() {
    // Empty on any failure; isTrusted then matches only the system and Administrators accounts.
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
        return {};
    }
    DWORD size = 0;
    // This call is expected to fail: with no buffer it only reports the size needed.
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<unsigned char> buffer(size);
    const bool got = size > 0 && GetTokenInformation(token, TokenUser, buffer.data(), size, &size);
    CloseHandle(token);
    if (!got) {
        return {};
    }
    // The SID lies inside the token buffer, which ends with this function, so its bytes are copied
    // out.
    const PSID sid = reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid;
    const DWORD length = GetLengthSid(sid);
    std::vector<unsigned char> copy(length);
    CopySid(length, copy.data(), sid);
    return copy;
}

bool isWellKnown(PSID sid, WELL_KNOWN_SID_TYPE type) { return IsWellKnownSid(sid, type) != FALSE; }

// The user, the system and the Administrators may change the user's folders.
bool isTrusted(PSID sid, const std::vector<unsigned char>& user) {
    return (!user.empty() && EqualSid(sid, const_cast<unsigned char*>(user.data()))) ||
           isWellKnown(sid, WinLocalSystemSid) || isWellKnown(sid, WinBuiltinAdministratorsSid);
}

// What lets a holder add, remove or replace what the folder holds, or
// change who may.
constexpr ACCESS_MASK changingRights = FILE_ADD_FILE | FILE_ADD_SUBDIRECTORY | FILE_DELETE_CHILD |
                                       DELETE | WRITE_DAC | WRITE_OWNER | GENERIC_WRITE |
                                       GENERIC_ALL | MAXIMUM_ALLOWED;

struct LocalFree {
    void operator()(void* memory) const { ::LocalFree(memory); }
};

// READ_CONTROL is what lets securityProblem read the owner and access list from this handle.
// Windows opens a directory only with FILE_FLAG_BACKUP_SEMANTICS.
HANDLE openFolder(const std::wstring& path) {
    return CreateFileW(path.c_str(), FILE_LIST_DIRECTORY | READ_CONTROL | FILE_READ_ATTRIBUTES,
                       FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                       FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

// Why the open handle is not a private folder; empty when it is.
std::string folderProblem(HANDLE folder, const std::wstring& path) {
    BY_HANDLE_FILE_INFORMATION information{};
    if (!GetFileInformationByHandle(folder, &information)) {
        return systemProblem(path, GetLastError());
    }
    // Tested before the directory attribute because a junction carries both.
    if ((information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        return wideToUtf8(path) + " is a link";
    }
    if ((information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        return wideToUtf8(path) + " is not a folder";
    }
    return securityProblem(folder, path);
}

}  // namespace

PrivateFolder::~PrivateFolder() {
    if (handle_ != INVALID_HANDLE_VALUE) {
        CloseHandle(handle_);
    }
}

PrivateFolder::PrivateFolder(PrivateFolder&& other) noexcept
    : handle_(std::exchange(other.handle_, INVALID_HANDLE_VALUE)), path_(std::move(other.path_)) {}

// The swap leaves the old handle with `other`, whose destructor closes it: assigning an empty
// temporary closes the folder at the end of that statement.
PrivateFolder& PrivateFolder::operator=(PrivateFolder&& other) noexcept {
    std::swap(handle_, other.handle_);
    std::swap(path_, other.path_);
    return *this;
}

std::string securityProblem(HANDLE folder, const std::wstring& path) {
    PSID owner = nullptr;
    PACL access = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    const DWORD code = GetSecurityInfo(folder, SE_FILE_OBJECT,
                                       OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                                       &owner, nullptr, &access, nullptr, &descriptor);
    if (code != ERROR_SUCCESS) {
        return systemProblem(path, code);
    }
    // `owner` and `access` point into this one allocation, so it must live until the last entry is
    // checked.
    const std::unique_ptr<void, LocalFree> held(descriptor);
    const std::vector<unsigned char> user = userSid();
    if (owner == nullptr || !isTrusted(owner, user)) {
        return wideToUtf8(path) + " belongs to another user";
    }
    if (access == nullptr) {
        return wideToUtf8(path) + " is writable by other users";  // no list: everyone may
    }
    for (DWORD index = 0; index < access->AceCount; ++index) {
        void* entry = nullptr;
        if (!GetAce(access, index, &entry)) {
            continue;
        }
        const auto* header = static_cast<const ACE_HEADER*>(entry);
        if (header->AceType != ACCESS_ALLOWED_ACE_TYPE || (header->AceFlags & INHERIT_ONLY_ACE)) {
            continue;  // a denial, or for what is made in it only
        }
        const auto* allowed = static_cast<const ACCESS_ALLOWED_ACE*>(entry);
        const PSID holder = const_cast<DWORD*>(&allowed->SidStart);
        // An entry that gives another account only reading and listing shares no bit with the mask
        // and passes; with FILE_ADD_FILE added, it fails the folder. Denials are not weighed
        // against it.
        if ((allowed->Mask & changingRights) != 0 && !isTrusted(holder, user)) {
            return wideToUtf8(path) + " is writable by other users";
        }
    }
    return {};
}

PrivateFolderResult openPrivateFolder(const std::wstring& base, const std::wstring& below) {
    std::wstring path = base;
    std::wstring rest = below;
    bool isBase = true;
    for (;;) {
        // The base is never made here. A plain file of that name also gives ERROR_ALREADY_EXISTS;
        // folderProblem then reports it.
        if (!isBase && !CreateDirectoryW(path.c_str(), nullptr) &&
            GetLastError() != ERROR_ALREADY_EXISTS) {
            return {{}, "cannot make " + systemProblem(path, GetLastError())};
        }
        const HANDLE handle = openFolder(path);
        if (handle == INVALID_HANDLE_VALUE) {
            return {{}, systemProblem(path, GetLastError())};
        }
        // Takes over the handle, so every return below closes it or passes it on.
        PrivateFolder folder(handle, path);
        // The base may be redirected (a roaming profile): only its security counts.
        std::string problem = isBase ? securityProblem(handle, path) : folderProblem(handle, path);
        if (!problem.empty()) {
            return {{}, std::move(problem)};
        }
        if (rest.empty()) {
            return {std::move(folder), {}};
        }
        // With `below` as "a\\b", the passes open base, base\a and base\a\b; `rest` goes from
        // "a\\b" to "b" to empty. Without a separator, `cut` is npos and substr takes all that is
        // left.
        const std::size_t cut = rest.find(L'\\');
        path += L'\\' + rest.substr(0, cut);
        rest = cut == std::wstring::npos ? std::wstring() : rest.substr(cut + 1);
        isBase = false;
    }
}

}  // namespace dm::win32
