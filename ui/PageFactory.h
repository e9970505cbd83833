#pragma once
// Builds the wizard's pages by number. This is the one place that knows every
// page class: a new page is added here and nowhere else.
#include <memory>

class Page;

/** A new page for the id (see PageIds), or null for an id whose page the
    program does not have. */
std::unique_ptr<Page> createPage (int pageId);
