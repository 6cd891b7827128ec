#include "SecretServiceItem.h"

#include <libsecret/secret.h>

#include <memory>

namespace ombrel::platform
{
namespace
{
struct ErrorFree
{
    void operator() (GError* e) const { g_error_free (e); }
};
struct ObjectUnref
{
    void operator() (gpointer o) const { g_object_unref (o); }
};
struct HashUnref
{
    void operator() (GHashTable* t) const { g_hash_table_unref (t); }
};
struct ValueUnref
{
    void operator() (SecretValue* v) const { secret_value_unref (v); }
};
struct ListFree
{
    void operator() (GList* l) const { g_list_free_full (l, g_object_unref); }
};

using ErrorPtr = std::unique_ptr<GError, ErrorFree>;
using ServicePtr = std::unique_ptr<SecretService, ObjectUnref>;
using CollectionPtr = std::unique_ptr<SecretCollection, ObjectUnref>;
using ItemPtr = std::unique_ptr<SecretItem, ObjectUnref>;
using AttributesPtr = std::unique_ptr<GHashTable, HashUnref>;
using ValuePtr = std::unique_ptr<SecretValue, ValueUnref>;
using ItemList = std::unique_ptr<GList, ListFree>;

/** Whether a failed connection means that there is no Secret Service here at all, rather than one that
    exists and would not answer: nothing owns its name on the bus and the bus could not start one. */
bool noServiceOnTheBus (const GError& error)
{
    if (error.domain != G_DBUS_ERROR)
        return false;
    switch (error.code)
    {
        case G_DBUS_ERROR_SERVICE_UNKNOWN:
        case G_DBUS_ERROR_NAME_HAS_NO_OWNER:
        case G_DBUS_ERROR_SPAWN_EXEC_FAILED:
        case G_DBUS_ERROR_SPAWN_FORK_FAILED:
        case G_DBUS_ERROR_SPAWN_CHILD_EXITED:
        case G_DBUS_ERROR_SPAWN_CHILD_SIGNALED:
        case G_DBUS_ERROR_SPAWN_FAILED:
        case G_DBUS_ERROR_SPAWN_SERVICE_INVALID:
        case G_DBUS_ERROR_SPAWN_SERVICE_NOT_FOUND:
        case G_DBUS_ERROR_SPAWN_NO_MEMORY:
            return true;
        default:
            return false;
    }
}

/** The service with an encrypted session, or nothing; `outcome` tells a missing service from one that
    did not answer. */
ServicePtr connect (SecretServiceItem::Outcome& outcome)
{
    outcome = SecretServiceItem::Outcome::absent;
    GError* busError = nullptr;
    std::unique_ptr<GDBusConnection, ObjectUnref> bus (g_bus_get_sync (G_BUS_TYPE_SESSION, nullptr, &busError));
    if (ErrorPtr noBus (busError); bus == nullptr)
        return nullptr;

    GError* error = nullptr;
    ServicePtr service (secret_service_get_sync (SECRET_SERVICE_OPEN_SESSION, nullptr, &error));
    ErrorPtr failure (error);
    if (failure != nullptr || service == nullptr)
    {
        outcome = failure != nullptr && noServiceOnTheBus (*failure) ? SecretServiceItem::Outcome::absent
                                                                     : SecretServiceItem::Outcome::unavailable;
        return nullptr;
    }
    outcome = SecretServiceItem::Outcome::unavailable;
    return service;
}

bool anyLocked (GList* items)
{
    for (auto* i = items; i != nullptr; i = i->next)
        if (secret_item_get_locked (SECRET_ITEM (i->data)))
            return true;
    return false;
}

/** True when a libsecret call reported success and no error; frees the error. */
bool succeeded (bool result, GError* error)
{
    const ErrorPtr failure (error);
    return result && failure == nullptr;
}

/** Everything one call needs to name the item. */
struct ItemQuery
{
    ItemQuery (const char* schemaName, const char* attribute, const char* value)
        : attributes (g_hash_table_new (g_str_hash, g_str_equal))
    {
        schema.name = schemaName;
        schema.flags = SECRET_SCHEMA_NONE;
        schema.attributes[0].name = attribute;
        schema.attributes[0].type = SECRET_SCHEMA_ATTRIBUTE_STRING;
        g_hash_table_insert (attributes.get(), const_cast<char*> (attribute), const_cast<char*> (value));
    }

    SecretSchema schema {}; // zero-filled: the attribute list ends at the first entry without a name
    AttributesPtr attributes;
};

/** The service and the items of the query. Never asks to unlock: a locked item ends the operation as
    locked; `outcome` says whether the operation may go on. */
struct Lookup
{
    Lookup (const char* schemaName, const char* attribute, const char* value, int flags)
        : service (connect (outcome)), query (schemaName, attribute, value)
    {
        if (service == nullptr)
            return;

        GError* error = nullptr;
        found.reset (secret_service_search_sync (service.get(), &query.schema, query.attributes.get(),
                                                 static_cast<SecretSearchFlags> (flags), nullptr, &error));
        if (! succeeded (true, error))
            return;
        outcome = anyLocked (found.get()) ? SecretServiceItem::Outcome::locked : SecretServiceItem::Outcome::done;
    }

    SecretServiceItem::Outcome outcome = SecretServiceItem::Outcome::unavailable;
    ServicePtr service;
    ItemQuery query;
    ItemList found;
};
} // namespace

SecretServiceItem::SecretServiceItem (const char* schema, const char* attr, const char* val, const char* lbl)
    : schemaName (schema), attribute (attr), value (val), label (lbl)
{
}

SecretServiceItem::Outcome SecretServiceItem::load (SecureBytes& bytes, size_t maximumBytes) const
{
    bytes.wipe();

    const Lookup lookup (schemaName, attribute, value, SECRET_SEARCH_LOAD_SECRETS);
    if (lookup.outcome != Outcome::done || lookup.found == nullptr)
        return lookup.outcome; // a missing item loads as empty

    auto* item = SECRET_ITEM (lookup.found->data);
    ValuePtr secret (secret_item_get_secret (item));
    if (secret == nullptr)
    {
        GError* error = nullptr;
        if (! succeeded (secret_item_load_secret_sync (item, nullptr, &error), error))
            return Outcome::unavailable;
        secret.reset (secret_item_get_secret (item));
        if (secret == nullptr)
            return Outcome::unavailable;
    }

    gsize length = 0;
    const auto* data = secret_value_get (secret.get(), &length);
    if (length > maximumBytes)
        return Outcome::tooLarge;

    bytes.append (data, length);
    return Outcome::done;
}

SecretServiceItem::Outcome SecretServiceItem::store (std::string_view bytes) const
{
    const Lookup lookup (schemaName, attribute, value, SECRET_SEARCH_ALL);
    if (lookup.outcome != Outcome::done)
        return lookup.outcome;

    // libsecret keeps the copy in its own wiped, non-swappable memory.
    ValuePtr secret (secret_value_new (bytes.data(), static_cast<gssize> (bytes.size()), "text/plain"));

    if (lookup.found != nullptr)
    {
        for (auto* i = lookup.found.get(); i != nullptr; i = i->next)
        {
            GError* error = nullptr;
            if (! succeeded (secret_item_set_secret_sync (SECRET_ITEM (i->data), secret.get(), nullptr, &error), error))
                return Outcome::unavailable;
        }
        return Outcome::done;
    }

    GError* error = nullptr;
    CollectionPtr collection (secret_collection_for_alias_sync (lookup.service.get(), SECRET_COLLECTION_DEFAULT,
                                                                SECRET_COLLECTION_NONE, nullptr, &error));
    if (! succeeded (collection != nullptr, error))
        return Outcome::unavailable;
    // Creating an item in a locked collection would ask the service to unlock it, with a prompt.
    if (secret_collection_get_locked (collection.get()))
        return Outcome::locked;

    ItemPtr created (secret_item_create_sync (collection.get(), &lookup.query.schema, lookup.query.attributes.get(),
                                              label, secret.get(), SECRET_ITEM_CREATE_REPLACE, nullptr, &error));
    return succeeded (created != nullptr, error) ? Outcome::done : Outcome::unavailable;
}

SecretServiceItem::Outcome SecretServiceItem::remove() const
{
    const Lookup lookup (schemaName, attribute, value, SECRET_SEARCH_ALL);
    if (lookup.outcome != Outcome::done)
        return lookup.outcome;

    for (auto* i = lookup.found.get(); i != nullptr; i = i->next)
    {
        GError* error = nullptr;
        if (! succeeded (secret_item_delete_sync (SECRET_ITEM (i->data), nullptr, &error), error))
            return Outcome::unavailable;
    }
    return Outcome::done;
}
} // namespace ombrel::platform
