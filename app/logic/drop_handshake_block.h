// The shared block of the drag-out handshake: 525 bytes that the main program creates and arms,
// that the shell extension answers with the folder a drop of virtual files went to, and from which
// the main program takes that answer after its drag. Both sides touch the block only while they
// hold the handshake's mutex; these functions only read and write its bytes, the same way on
// every system (the folder is UTF-16LE whatever wchar_t is).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace dropblock {

// The named kernel objects of the handshake, in the user's session.
constexpr wchar_t kMutexName[] = L"MarloxDragDropExtMutex";
constexpr wchar_t kBlockName[] = L"MarloxDragDropExtMapping";

constexpr size_t kSize = 525;
// 1 once the main program has armed the block; read as a signed byte, so 0x80 and above are
// "not armed" too.
constexpr size_t kArmedOffset = 0;
constexpr size_t kStateOffset = 1;
// The folder: up to 260 UTF-16 units, the rest of them zero.
constexpr size_t kFolderOffset = 2;
constexpr size_t kFolderUnits = 260;
// A zero unit after the field, written with each answer.
constexpr size_t kGuardOffset = 522;
// A zero byte the main program writes before it takes an answer.
constexpr size_t kTakenOffset = 524;

constexpr uint8_t kStateWaiting = 1;
constexpr uint8_t kStateAnswered = 2;

}  // namespace dropblock

// The main program's arming: armed, waiting for an answer, an empty folder.
void ArmDropBlock(uint8_t* block);

// The extension's answer. Only an armed block is answered (false otherwise, nothing written).
// The state becomes "answered" in every case; a folder of more than 260 UTF-16 units does not fit
// and leaves the field as it was.
bool AnswerDropBlock(uint8_t* block, const std::wstring& folder);

// The main program's fetch: the answered folder (the field up to its first zero unit, never
// beyond its 260 units), after which the block waits again; empty when there is no answer.
std::wstring TakeDropAnswer(uint8_t* block);
