/*
 * Keeps the program's choice of lock backend, which a scoped object replaces for its lifetime.
 */
#include "platform/ProductLock.h"

#include "platform/BackendSelection.h"

namespace platform
{
namespace
{
BackendSelection<ProductLockBackend> lockSelection;
} // namespace

ProductLockBackend& productLockBackend() { return lockSelection.get(&systemProductLockBackend); }

ScopedProductLockBackend::ScopedProductLockBackend(ProductLockBackend& backend) : previous(lockSelection.current())
{
    lockSelection.select(&backend);
}

// Nested scopes must end in reverse order, since each restores the selection it found.
ScopedProductLockBackend::~ScopedProductLockBackend() { lockSelection.select(previous); }
} // namespace platform
