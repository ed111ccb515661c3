// Stand-ins for the settings model's calls that the process services make; the renderer tests link the
// services alone, and nothing here caches locale answers.
void sys_ResetLocaleCachesForTest() {}
