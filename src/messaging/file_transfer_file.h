// The files at both ends of a transfer: the sender reads chunks at offsets, the
// receiver creates its file in the data folder, reserves the whole size and
// writes every chunk at its offset.
#pragma once
#include <cstdint>

namespace zolu {

// Creates the received file inside folder (ending in "/") exclusively, never over
// an existing file: a taken name moves on by the bracket rule. The name actually
// used goes to savedName (capacity 256). Returns the descriptor or -1 (name
// refused, no name left, no permission).
int CreateReceivedFile(const char* folder, const char* offered, char* savedName);
// Reserves size bytes of zeros; on failure (no space) the caller removes the file.
int PreallocateFile(int file, int64_t size);
void RemoveReceivedFile(const char* folder, const char* savedName);

int OpenFileForSending(const char* path);
// Exactly length bytes at offset, or -1.
int ReadChunk(int file, uint32_t offset, void* buffer, uint32_t length);
int WriteChunk(int file, uint32_t offset, const void* data, uint32_t length);
void CloseTransferFile(int file);

}  // namespace zolu
