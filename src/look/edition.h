#pragma once

namespace tobrix {

// The texts this edition of the directory shows: the title and the notice
// after it, the contact line under the main menu's title, and the
// publisher's line in the head of the listing by type (with the contact
// line under it).
inline constexpr const char* kTitle = "Tobrix Products Directory";
inline constexpr const char* kNotice = ", Vantry Shareware Edition";
inline constexpr const char* kContactLine = "Telephone (503) 555-0100   Fax (503) 555-0101";
inline constexpr const char* kPublisherNotice =
    "Published by Vantry, P.O. Box 555, Lantern Falls, OR 97999";

}  // namespace tobrix
