#include "storage/data_folder.hpp"

#include <string>

#include "os/environment.hpp"
#include "storage/texts.hpp"

namespace kelvane::storage {

// The variables are read in the system's own form, so a user folder named in
// any script is kept whole.
Result<std::filesystem::path> data_folder() {
    if (auto local = os::local_app_data()) {
        return *local / "Kelvane";
    }
    return failure(std::string(texts::unavailable));
}

}  // namespace kelvane::storage
