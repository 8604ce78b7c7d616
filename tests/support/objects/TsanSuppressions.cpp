// The Debian cpp-httplib is a shared library built without ThreadSanitizer: its lazily
// initialised statics are guarded by inline atomics that TSan cannot see, so concurrent server
// workers look like a race inside the library. Only its own calls into the runtime's
// interceptors are ignored; the code under test is still fully checked. Linked into every test
// program as an object of its own (the runtime looks the function up; nothing else names it).
extern "C" const char* __tsan_default_suppressions() {
    return "called_from_lib:libcpp-httplib.so\n";
}
