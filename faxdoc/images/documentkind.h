#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

// What a printed document is, told from its first bytes rather than its name: print jobs and
// standard input have no name to go by.
//
// Accepted: a PDF file ("%PDF-" within the first 1024 bytes, as PDF readers allow); PostScript
// ("%!"); a DOS EPS file (binary header C5 D0 D3 C6 with the place of its PostScript part); and
// either of the first two behind a PJL job header (what printer drivers put in front of jobs).
enum class DocumentKind { Unknown, Pdf, PostScript };

struct DocumentSniff
{
    DocumentKind kind = DocumentKind::Unknown;
    // Where the document itself starts in the file and how long it is (to the end of the file
    // unless the file says otherwise).
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
};

// How many bytes of the file's start SniffDocument() wants to see.
constexpr std::size_t kDocumentSniffBytes = 4096;

// head: the first bytes of the file (up to kDocumentSniffBytes); fileSize: the whole file's size.
DocumentSniff SniffDocument(std::span<const std::uint8_t> head, std::uint64_t fileSize);
