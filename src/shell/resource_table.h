#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

namespace bw {

// Objects the host keeps for the page, which holds only their numeric id until it closes them.
class ResourceTable {
public:
    std::uint64_t add(std::shared_ptr<void> resource);
    std::shared_ptr<void> get(std::uint64_t rid) const;
    // False when no resource has that id.
    bool close(std::uint64_t rid);

private:
    mutable std::mutex mutex_;
    std::uint64_t next_rid_ = 1;
    std::map<std::uint64_t, std::shared_ptr<void>> resources_;
};

ResourceTable& resource_table();

}  // namespace bw
