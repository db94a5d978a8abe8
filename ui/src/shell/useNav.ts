import { useCallback } from 'react';
import { useLocation, useNavigate } from 'react-router-dom';
import { navTarget } from './navTarget';

/** Navigation for pages shared by both trees (pushes a history entry). */
export function useNav(): (target: string) => void {
  const navigate = useNavigate();
  const { pathname } = useLocation();
  return useCallback((target: string) => navigate(navTarget(pathname, target)), [navigate, pathname]);
}
