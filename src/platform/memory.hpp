// Memory whose bytes will not be read again, handed back to the system
// before it is freed, so that a large buffer consumed front to back does not
// stay resident beside what is made from it.
#pragma once

namespace halvex {

// Gives back the whole pages inside [first, last): the memory stays
// allocated and usable, but its contents are lost (on Linux the pages read
// as zeros when touched again). A range that holds no whole page does
// nothing; so does the whole call where the system offers no such thing.
void release_pages(const void* first, const void* last) noexcept;

}  // namespace halvex
