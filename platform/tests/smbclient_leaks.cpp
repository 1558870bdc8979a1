// LeakSanitizer: libsmbclient leaves 116 bytes of talloc memory behind for every library context
// it frees (smbc_new_context, smbc_init_context, smbc_free_context alone do it); only Samba's
// libraries use talloc here. Linked into the test programs that open SMB pipes; it takes the
// place of the PDF renderer's weak list, so that one's entry is here too.
extern "C" const char* __lsan_default_suppressions() { return "leak:libtalloc.so\nleak:libfontconfig.so\n"; }
