#include "Render/Device/DeviceError.h"

#include "core/Log.h"

namespace
{
// The repository root as the compiler spells it: this file's own __FILE__ less its place in the repository.
// Every source is compiled the same way, so their __FILE__s share this beginning.
std::string_view RepositoryRoot()
{
    constexpr std::string_view self = __FILE__;
    constexpr std::string_view place = "Render/Device/DeviceError.cpp";
    if (self.size() < place.size() || self.substr(self.size() - place.size()) != place)
        return {};
    return self.substr(0, self.size() - place.size());
}
} // namespace

std::string_view SourceName(std::string_view file)
{
    const std::string_view root = RepositoryRoot();
    if (!root.empty() && file.substr(0, root.size()) == root)
        file.remove_prefix(root.size());
    const size_t dot = file.rfind('.');
    const size_t slash = file.rfind('/');
    if (dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash))
        file.remove_suffix(file.size() - dot);
    return file;
}

void LogDeviceError(const char* file, int line, PStatus status)
{
    const std::string_view source = SourceName(file ? file : "");
    LogMessage(kLogError, "DXError if %.*s on line %d\n%s\n%s\n", static_cast<int>(source.size()),
               source.data(), line, GetDeviceErrorName(status), GetDeviceErrorDescription(status));
}
