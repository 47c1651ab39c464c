#pragma once
// A registry maps a key to the one creator that makes objects for it. The first creator
// registered for a key stays; whatever a creator makes belongs to its caller.

#include <map>
#include <memory>
#include <type_traits>

namespace kiv {

template <typename Key, typename Creator>
using CreatorRegistry = std::map<Key, std::unique_ptr<Creator>>;

// False, and the new creator is deleted, when the key has a creator already.
template <typename Key, typename Creator>
bool registerCreator(CreatorRegistry<Key, Creator>& registry, const std::type_identity_t<Key>& key,
                     std::unique_ptr<std::type_identity_t<Creator>> creator)
{
    return registry.try_emplace(key, std::move(creator)).second;
}

// A new object from the key's creator; none when the key has no creator.
template <typename Key, typename Creator>
auto createFromRegistry(const CreatorRegistry<Key, Creator>& registry, const std::type_identity_t<Key>& key)
    -> decltype(std::declval<const Creator&>().create(key))
{
    const auto found = registry.find(key);
    if (found == registry.end())
        return nullptr;
    return found->second->create(key);
}

}  // namespace kiv
