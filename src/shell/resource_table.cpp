/*
 * Maps ids to shared objects under one mutex: add takes the next id counting up from 1, get shares
 * the object, and close drops only the table's reference, so whoever still holds get's result
 * keeps the object alive.
 */
#include "shell/resource_table.h"

namespace bw {

std::uint64_t ResourceTable::add(std::shared_ptr<void> resource) {
    std::lock_guard lock(mutex_);
    const std::uint64_t rid = next_rid_++;
    resources_.emplace(rid, std::move(resource));
    return rid;
}

std::shared_ptr<void> ResourceTable::get(std::uint64_t rid) const {
    std::lock_guard lock(mutex_);
    auto it = resources_.find(rid);
    // An unknown or already closed id gives nullptr.
    return it == resources_.end() ? nullptr : it->second;
}

bool ResourceTable::close(std::uint64_t rid) {
    std::lock_guard lock(mutex_);
    return resources_.erase(rid) == 1;
}

ResourceTable& resource_table() {
    static ResourceTable* const table = new ResourceTable;  // outlives every worker
    return *table;
}

}  // namespace bw
