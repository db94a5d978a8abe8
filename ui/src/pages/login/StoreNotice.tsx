// The login page's notice of a store the program refuses, with the way back.
import { StoreAlert } from '@/shell/StoreChoices';

/** Shown above the login form while the store is refused. */
export const StoreNotice = () => <StoreAlert className="login-store-notice" />;
