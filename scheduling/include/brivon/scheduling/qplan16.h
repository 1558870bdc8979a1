/* qplan16: the scheduling library as the 16-bit builds export it: the entries of qplan.h in
 * capitals with 16-bit counts and mode. While one SCHEDULEFAX runs, a second call (from any
 * thread, or from inside the first) answers 0 at once. QPLANUNREGISTER (its argument is ignored)
 * closes and deletes the calling program's phone-directory cache; programs call it when they end. */
#ifndef BRIVON_SCHEDULING_QPLAN16_H
#define BRIVON_SCHEDULING_QPLAN16_H

#include "brivon/scheduling/qplan.h"

#ifdef __cplusplus
extern "C" {
#endif

QPLAN_API uint32_t SCHEDULEFAX(void* owner, void* status_window, QplanChannel* faxbios, QplanChannel* system,
                               uint32_t user_id, const SchedFileEntry* files, int16_t file_count,
                               const SchedRecipient* recipients, int16_t recipient_count,
                               const SchedOptions* options, const char* server_name, uint16_t mode);
QPLAN_API uint16_t SCHEDULEFILETYPE(const char* path);
QPLAN_API void QPLANUNREGISTER(uint16_t ignored);

#ifdef __cplusplus
} /* extern "C" */

extern "C" QPLAN_API void QPLANSETMESSAGESERVICE(brivon::link::MessageService* service);
extern "C" QPLAN_API void QPLANSETSCHEDULEDIALOG(brivon::scheduling::ScheduleDialog* dialog);
#endif

#endif
