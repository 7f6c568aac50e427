// The inactivity lock; armed once the lock screens are built.
export function useInactivityLock(): void {}
