// Frees a buffer's memory now, leaving it empty, rather than when the garbage collector gets to
// it. The analysis's pictures and planes are megabytes each, and the thread that runs it went ten
// seconds and more between two full collections: a walk through a batch piled up a hundred
// megabytes of them. Only for a buffer nothing reads any more, and never for a view into another.
export function freeBuffer(buffer: ArrayBufferLike): void {
  (buffer as ArrayBuffer & { transfer?: (length: number) => ArrayBuffer }).transfer?.(0);
}
