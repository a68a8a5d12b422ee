#pragma once

// Hands the allocator's free pages back to the system. A large document or tree comes back to
// the allocator in blocks too small to be returned on their own; once one is gone, a document's
// worth is returned here. Any thread (it takes the allocator's locks); nothing where the
// allocator has no such call.
void ReturnFreedMemory();
