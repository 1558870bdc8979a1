// The list icons of the Select Phone Directory window: a private directory (a closed book) and a
// shared one (the book with two people in front of it).
#pragma once

#include <QIcon>

namespace brivon::client {

QIcon directoryIcon(bool shared);

}  // namespace brivon::client
