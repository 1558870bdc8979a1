// Every layout header is compiled here, so each one's checks against the catalogue sizes run when
// this library builds, whether or not a module that uses it is part of the build.
#include "brivon/records/admin.h"
#include "brivon/records/capture.h"
#include "brivon/records/config.h"
#include "brivon/records/directory.h"
#include "brivon/records/events.h"
#include "brivon/records/jobs.h"
#include "brivon/records/link.h"
