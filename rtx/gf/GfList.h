#pragma once
// Intrusive doubly linked list with a sentinel head.
//
// An element embeds a GfListLink (first member where the element must be
// found again from its link); the list itself is one GfListLink that links to
// itself while empty. A link that belongs to no list also links to itself, so
// unlinking twice is harmless. Nothing here takes a lock: callers hold the
// framework lock or own the list alone.
#include <cstddef>

struct GfListLink
{
    GfListLink* next; // following element, or the head after the last one
    GfListLink* prev; // preceding element, or the head before the first one
};

/** Makes a head (or a detached element's link) empty: linked to itself. */
inline void GfListInit(GfListLink* link)
{
    link->next = link;
    link->prev = link;
}

inline bool GfListIsEmpty(const GfListLink* head) { return head->next == head; }

/** True when the link is part of some list (an initialised, detached link is not). */
inline bool GfListIsLinked(const GfListLink* link) { return link->next != link; }

inline void GfListInsertBefore(GfListLink* position, GfListLink* link)
{
    link->next = position;
    link->prev = position->prev;
    position->prev->next = link;
    position->prev = link;
}

inline void GfListAppend(GfListLink* head, GfListLink* link) { GfListInsertBefore(head, link); }

/** Takes the link out of whatever list holds it and leaves it linked to itself. */
inline void GfListRemove(GfListLink* link)
{
    link->prev->next = link->next;
    link->next->prev = link->prev;
    GfListInit(link);
}

/** The first element's link, or nullptr when the list is empty. */
inline GfListLink* GfListFirst(GfListLink* head) { return GfListIsEmpty(head) ? nullptr : head->next; }

/** The element after link, or nullptr after the last one. */
inline GfListLink* GfListNext(GfListLink* head, GfListLink* link)
{
    return link->next == head ? nullptr : link->next;
}

/** Recovers the element that embeds a link: GF_CONTAINER_OF(link, GfTimer, link). */
#define GF_CONTAINER_OF(ptr, type, member) \
    (reinterpret_cast<type*>(reinterpret_cast<char*>(ptr) - offsetof(type, member)))
